// "选择协作风格": the presets, then "自定义", which is written in the editor window.
import type { Agent } from "../../../../api/contract.gen";
import { CheckIcon } from "../../../../controls/icons";
import { ModalBox } from "../../../../controls/ModalBox";
import { styleChosen, stylePresets } from "../agentRules";

export interface StyleDialogProps {
  agent: Agent;
  onPreset: (presetId: string) => void;
  onCustom: () => void;
  onClose: () => void;
}

export function StyleDialog({ agent, onPreset, onCustom, onClose }: StyleDialogProps) {
  const choice = (key: string, label: string, description: string, chosen: boolean, onClick: () => void) => (
    <button key={key} type="button" className="q-aw-style" aria-pressed={chosen} onClick={onClick}>
      <span className="q-stack q-grow q-aw-style-text">
        <span className="q-aw-style-label">{label}</span>
        <span className="q-aw-style-desc">{description}</span>
      </span>
      {chosen && <CheckIcon size={16} />}
    </button>
  );
  return (
    <ModalBox
      label="选择协作风格"
      className="q-confirm q-aw-style-dialog"
      backdropClassName="q-confirm-backdrop"
      onBackdrop={onClose}
      onEscape={onClose}
    >
      <h2 className="q-confirm-title">选择协作风格</h2>
      <p className="q-confirm-desc">选择一种预设风格作为起点，你可以在此基础上修改</p>
      <div className="q-aw-styles">
        {stylePresets.map((p) =>
          choice(p.id, p.label, p.description, styleChosen(agent, p.id), () => onPreset(p.id)),
        )}
        {choice(
          "custom",
          "自定义",
          "在独立 md 编辑器中编写自己的风格提示词",
          styleChosen(agent, null),
          onCustom,
        )}
      </div>
      <div className="q-confirm-actions">
        <button type="button" className="q-button-secondary" onClick={onClose}>
          关闭
        </button>
      </div>
    </ModalBox>
  );
}
