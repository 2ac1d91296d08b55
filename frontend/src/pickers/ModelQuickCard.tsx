// The small card beside a model row of the plain model picker: the model's header and, for a
// chat model, its context length, thinking and image-input switches.
import { formatTokenCount, type CatalogModel } from "../chat/modelCatalog";
import { ProviderLogo } from "../controls/ProviderLogo";
import { SegmentedControl } from "../controls/SegmentedControl";
import { ToggleSwitch } from "../controls/ToggleSwitch";
import { contextOptions } from "./modelSettings";
import { isMediaModel, text } from "./routing";
import { useModelPrefs } from "./useModelPrefs";
import { Badge } from "../controls/Badge";

export interface QuickCardAnchor {
  top: number;
  left?: number;
  right?: number;
  maxHeight: number;
}

export interface ModelQuickCardProps {
  model: CatalogModel;
  anchor: QuickCardAnchor;
  onCardEnter: () => void;
  onCardLeave: () => void;
}

export function ModelQuickCard({ model, anchor, onCardEnter, onCardLeave }: ModelQuickCardProps) {
  const [prefs, change] = useModelPrefs(model);
  const multimodal = model.multimodal === true;
  const place =
    anchor.right !== undefined
      ? { top: anchor.top, right: anchor.right, maxHeight: anchor.maxHeight }
      : { top: anchor.top, left: anchor.left ?? 8, maxHeight: anchor.maxHeight };
  const row = (label: string, desc: string, control: React.ReactNode) => (
    <div className="q-quick-row">
      <div className="q-quick-row-text">
        <div className="q-quick-row-label">{label}</div>
        <div className="q-quick-row-desc">{desc}</div>
      </div>
      {control}
    </div>
  );
  return (
    <div
      className="q-popover q-quick-card"
      role="dialog"
      aria-label={`${text(model.displayName) || model.key} 快捷设置`}
      style={place}
      onMouseEnter={onCardEnter}
      onMouseLeave={onCardLeave}
    >
      <div className="q-quick-head">
        <ProviderLogo provider={text(model.provider)} size={20} />
        <span className="q-ellipsis q-quick-name">{text(model.displayName) || model.key}</span>
        {text(model.badge) && <Badge shape="mark">{text(model.badge)}</Badge>}
      </div>
      {text(model.remark) && <p className="q-quick-remark">{text(model.remark)}</p>}
      {!isMediaModel(model) && (
        <>
          <div className="q-quick-context">
            {row("上下文长度", `当前 ${formatTokenCount(prefs.contextTokens)}`, null)}
            <SegmentedControl
              options={contextOptions(model, prefs.contextTokens)}
              value={String(prefs.contextTokens)}
              onChange={(value) => change({ contextTokens: Number(value) })}
            />
          </div>
          {row(
            "推理模式",
            "开启后为模型分配思考预算",
            <ToggleSwitch
              label="推理模式"
              checked={prefs.thinking.enabled}
              onChange={(on) => change({ thinking: { enabled: on } })}
            />,
          )}
          {row(
            "多模态支持",
            multimodal ? "关闭后仅以文本方式运行" : "该模型仅支持文本输入",
            <ToggleSwitch
              label="多模态支持"
              checked={multimodal && prefs.multimodal}
              disabled={!multimodal}
              onChange={(on) => change({ multimodal: on })}
            />,
          )}
        </>
      )}
    </div>
  );
}
