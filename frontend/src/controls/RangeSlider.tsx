// A slider in the page's theme: the track is filled up to the thumb.
import type { CSSProperties } from "react";

export interface RangeSliderProps {
  value: number;
  min: number;
  max: number;
  step?: number;
  onChange: (value: number) => void;
  // The slider's accessible name.
  label: string;
  className?: string;
}

export function RangeSlider({ value, min, max, step = 1, onChange, label, className }: RangeSliderProps) {
  const fill = max > min ? ((value - min) / (max - min)) * 100 : 0;
  return (
    <input
      type="range"
      className={className ? `q-range ${className}` : "q-range"}
      aria-label={label}
      min={min}
      max={max}
      step={step}
      value={value}
      style={{ "--q-range-fill": `${fill}%` } as CSSProperties}
      onChange={(event) => onChange(Number(event.target.value))}
    />
  );
}
