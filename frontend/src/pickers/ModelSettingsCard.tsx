// The settings card of one model in the model settings dialog: its header and tags, and for a
// chat model the streaming, context, image-input, thinking and temperature controls.
import {
  defaultTemperature,
  formatTokenCount,
  kMaxTemperature,
  type CatalogModel,
} from "../chat/modelCatalog";
import { ProviderLogo } from "../controls/ProviderLogo";
import { RangeSlider } from "../controls/RangeSlider";
import { SegmentedControl } from "../controls/SegmentedControl";
import { SettingRow } from "../controls/SettingRow";
import { ToggleSwitch } from "../controls/ToggleSwitch";
import { useModeState } from "../layout/modeStore";
import { contextOptions, kindTag, thinkingLevels } from "./modelSettings";
import { isMediaModel, text } from "./routing";
import { useModelPrefs } from "./useModelPrefs";
import { Badge } from "../controls/Badge";

export const kTemperatureDesc = `数值越高越有创意，越低越严谨；未设置时跟随工作区模式（通用 ${defaultTemperature("chat")} / 代码 ${defaultTemperature("code")}）`;

export function ModelSettingsCard({ model }: { model: CatalogModel }) {
  const [prefs, change] = useModelPrefs(model);
  const mode = useModeState().workspaceMode;
  const multimodal = model.multimodal === true;
  const name = text(model.displayName) || model.key;
  const temperature = prefs.temperature ?? defaultTemperature(mode);
  return (
    <section className="q-model-card" aria-label={name}>
      <header className="q-model-card-head">
        <ProviderLogo provider={text(model.provider)} size={26} />
        <div className="q-grow">
          <div className="q-inline-row q-model-card-name">
            <span>{name}</span>
            {text(model.badge) && <Badge shape="mark">{text(model.badge)}</Badge>}
          </div>
          {text(model.remark) && <p className="q-clamp q-model-card-remark">{text(model.remark)}</p>}
        </div>
        <div className="q-model-card-tags">
          {model.reasoning === true && <Badge shape="mark">推理</Badge>}
          <Badge shape="mark">{kindTag(model)}</Badge>
        </div>
      </header>
      {!isMediaModel(model) && (
        <div className="q-model-card-rows">
          <SettingRow
            label="流式输出"
            desc="逐字输出回复，默认对所有模型开启"
            control={
              <ToggleSwitch
                label="流式输出"
                checked={prefs.streaming}
                onChange={(on) => change({ streaming: on })}
              />
            }
          />
          <SettingRow
            last
            label="上下文长度"
            desc={`接近上限时早期对话自动压缩成摘要，当前 ${formatTokenCount(prefs.contextTokens)}`}
            control={
              <SegmentedControl
                options={contextOptions(model, prefs.contextTokens)}
                value={String(prefs.contextTokens)}
                onChange={(value) => change({ contextTokens: Number(value) })}
              />
            }
          />
          <div className="q-menu-divider" role="separator" />
          <SettingRow
            label="多模态输入"
            desc={
              multimodal
                ? "关闭后该模型将仅以文本方式运行，图片输入会被忽略"
                : "该模型仅支持文本输入，无法开启图片"
            }
            control={
              <ToggleSwitch
                label="多模态输入"
                checked={multimodal && prefs.multimodal}
                disabled={!multimodal}
                onChange={(on) => change({ multimodal: on })}
              />
            }
          />
          <SettingRow
            label="思考模式"
            desc="开启后为模型分配思考预算，等级越高预算越大"
            control={
              <div className="q-model-thinking">
                {prefs.thinking.enabled && (
                  <SegmentedControl
                    options={thinkingLevels}
                    value={prefs.thinking.level}
                    onChange={(level) => change({ thinking: { level } })}
                  />
                )}
                <ToggleSwitch
                  label="思考模式"
                  checked={prefs.thinking.enabled}
                  onChange={(on) => change({ thinking: { enabled: on } })}
                />
              </div>
            }
          />
          <SettingRow
            last
            label="温度"
            desc={kTemperatureDesc}
            control={
              <div className="q-model-temperature">
                {prefs.temperature === undefined ? (
                  <Badge shape="mark">模式默认</Badge>
                ) : (
                  <button
                    type="button"
                    className="q-outline-button q-model-reset"
                    title="恢复为工作区模式默认温度"
                    onClick={() => change({ temperature: undefined })}
                  >
                    重置
                  </button>
                )}
                <span className="q-model-temperature-value">{temperature.toFixed(1)}</span>
                <RangeSlider
                  className="q-model-temperature-slider"
                  label="温度"
                  min={0}
                  max={kMaxTemperature}
                  step={0.1}
                  value={temperature}
                  onChange={(value) => change({ temperature: Math.round(value * 10) / 10 })}
                />
              </div>
            }
          />
        </div>
      )}
    </section>
  );
}
