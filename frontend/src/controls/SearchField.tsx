// A search field: the magnifier, then the text searched for. `className` names the page's own.
import type { Ref } from "react";
import { SearchIcon } from "./icons";

export function SearchField(props: {
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  className: string;
  type?: "text" | "search";
  inputRef?: Ref<HTMLInputElement>;
}) {
  return (
    <label className={`q-search-field ${props.className}`}>
      <SearchIcon size={14} />
      <input
        ref={props.inputRef}
        type={props.type ?? "text"}
        value={props.value}
        placeholder={props.placeholder}
        aria-label={props.label}
        onChange={(event) => props.onChange(event.target.value)}
      />
    </label>
  );
}
