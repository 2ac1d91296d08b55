// The model chooser in two forms: the flyout inside the agent picker, and a plain button with
// its own popover (with the quick card beside hovered rows) for pages that pick a model for a
// task. Escape, the backdrop and a change of the window size close it.
import { PopoverDialog } from "../controls/PopoverDialog";
import { useEffect, useRef, useState } from "react";
import type { CatalogModel } from "../chat/modelCatalog";
import { ChevronDownIcon, CpuIcon } from "../controls/icons";
import { ModelQuickCard } from "./ModelQuickCard";
import { ModelSettingsDialog } from "./ModelSettingsDialog";
import type { SettingsCategory } from "./modelSettings";
import { PickerPanel, type RowHover } from "./PickerPanel";
import {
  boxOf,
  flyoutPlacement,
  popoverPlacement,
  quickCardPlacement,
  windowRoom,
  type Placed,
} from "./placement";
import { mediaCategoryOf, modelKeyLabel, type SelectedKeys } from "./routing";
import "./pickers.css";

export interface ModelPickerProps {
  flyout?: boolean;
  mode: string;
  models: readonly CatalogModel[];
  selected: SelectedKeys;
  onSelect: (key: string) => void;
  onDismiss?: () => void;
  anchorRef?: React.RefObject<HTMLElement | null>;
  // Flyout form: the panel it opens beside (the agent panel), which it must not cover.
  besideRef?: React.RefObject<HTMLElement | null>;
  flyoutTitle?: string;
  // Flyout form: opens the settings dialog, which its owner keeps after the flyout has closed.
  onSettings?: (category: SettingsCategory) => void;
}

export function ModelPicker(props: ModelPickerProps) {
  return props.flyout ? <FlyoutPicker {...props} /> : <PlainPicker {...props} />;
}

// Closes on a change of the window size while `open` holds (Escape closes it as a layer).
function useDismiss(open: boolean, close: () => void) {
  const latest = useRef(close);
  latest.current = close;
  useEffect(() => {
    if (!open) return;
    const onResize = () => latest.current();
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [open]);
}

function FlyoutPicker(props: ModelPickerProps) {
  const panel = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<Placed | null>(null);
  const dismiss = () => props.onDismiss?.();
  useDismiss(true, dismiss);
  useEffect(() => {
    const anchor = boxOf(props.anchorRef?.current ?? null);
    const beside = boxOf(props.besideRef?.current ?? null) ?? anchor;
    if (anchor && beside) setPlace(flyoutPlacement(anchor, beside, windowRoom()));
  }, [props.anchorRef, props.besideRef]);
  return (
    <PopoverDialog
      label={props.flyoutTitle}
      className="q-picker q-picker-flyout"
      layerClassName="q-picker-layer"
      onClose={dismiss}
      style={place ?? { visibility: "hidden" }}
      panelRef={panel}
    >
      <div className="q-inline-row q-picker-head">
        <CpuIcon size={14} />
        <span className="q-ellipsis q-picker-head-title">{props.flyoutTitle}</span>
        <span className="q-picker-head-note">模型</span>
      </div>
      <PickerPanel
        mode={props.mode}
        models={props.models}
        selected={props.selected}
        onSelect={props.onSelect}
        panel={panel}
        onSettings={(category) => {
          dismiss();
          props.onSettings?.(category);
        }}
      />
    </PopoverDialog>
  );
}

// The quick card of the hovered row, hidden 200 ms after the pointer leaves row and card.
function useQuickCard() {
  const [card, setCard] = useState<{ model: CatalogModel; place: Placed } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancel = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => cancel, []);
  const later = () => {
    cancel();
    timer.current = setTimeout(() => setCard(null), 200);
  };
  const hide = () => {
    cancel();
    setCard(null);
  };
  const hover: RowHover = {
    enter: (model, row) => {
      cancel();
      const box = boxOf(row);
      if (box) setCard({ model, place: quickCardPlacement(box, windowRoom()) });
    },
    leave: later,
    scrolled: hide,
  };
  return { card, hover, hide, keep: cancel, later };
}

function PlainPicker(props: ModelPickerProps) {
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<Placed | null>(null);
  const [settings, setSettings] = useState<SettingsCategory | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const quick = useQuickCard();
  const media = mediaCategoryOf(props.mode);
  const key = (media ? props.selected[media] : props.selected.chat) ?? "";
  const label = key !== "" ? modelKeyLabel(key, props.models) : "选择模型";
  const name = props.models.find((m) => m.key === key)?.displayName;
  const title = (typeof name === "string" && name) || key || "选择模型";

  const close = () => {
    quick.hide();
    setOpen(false);
    props.onDismiss?.();
  };
  useDismiss(open, close);

  const toggle = () => {
    if (open) return close();
    const box = boxOf(button.current);
    if (box) setPlace(popoverPlacement(box, windowRoom()));
    setOpen(true);
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        className="q-outline-button q-composer-pill q-model-select"
        title={title}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={toggle}
      >
        <CpuIcon size={13} />
        <span className="q-ellipsis q-model-pill-text">{label}</span>
        <ChevronDownIcon size={12} />
      </button>
      {open && (
        <>
          <PopoverDialog
            label="选择模型"
            className="q-picker q-picker-popover"
            layerClassName="q-picker-layer"
            onClose={close}
            style={place ?? {}}
            panelRef={panel}
          >
            <PickerPanel
              mode={props.mode}
              models={props.models}
              selected={props.selected}
              panel={panel}
              hover={quick.hover}
              onSelect={(chosen) => {
                props.onSelect(chosen);
                close();
              }}
              onSettings={(category) => {
                close();
                setSettings(category);
              }}
            />
          </PopoverDialog>
          {quick.card && (
            <ModelQuickCard
              model={quick.card.model}
              anchor={{ ...quick.card.place, top: quick.card.place.top ?? 8 }}
              onCardEnter={quick.keep}
              onCardLeave={quick.later}
            />
          )}
        </>
      )}
      {settings && (
        <ModelSettingsDialog
          models={props.models}
          initialCategory={settings}
          onClose={() => setSettings(null)}
        />
      )}
    </>
  );
}
