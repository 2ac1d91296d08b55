import { ProviderMark } from "./providerMarks";

export interface ProviderLogoProps {
  provider?: string;
  size?: number;
}

// A provider's mark on a rounded square of the tertiary fill.
export function ProviderLogo({ provider, size = 20 }: ProviderLogoProps) {
  const inner = Math.round(size * 0.72);
  return (
    <span className="q-provider-logo" style={{ width: size, height: size }}>
      <svg width={inner} height={inner} viewBox="0 0 24 24" aria-hidden="true">
        <ProviderMark provider={provider} />
      </svg>
    </span>
  );
}
