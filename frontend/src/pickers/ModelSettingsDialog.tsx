// The model settings dialog: one tab per model category with a settings card per model. Every
// change is stored at once; there is no save step.
import { useState } from "react";
import type { CatalogModel } from "../chat/modelCatalog";
import { CloseIcon } from "../controls/icons";
import { SegmentedControl } from "../controls/SegmentedControl";
import { ModalBox } from "../controls/ModalBox";
import { ModelSettingsCard } from "./ModelSettingsCard";
import { modelCategories, modelsOfCategory, type SettingsCategory } from "./modelSettings";
import { IconButton } from "../controls/IconButton";

export interface ModelSettingsDialogProps {
  models: readonly CatalogModel[];
  initialCategory?: SettingsCategory;
  onClose: () => void;
}

export function ModelSettingsDialog({ models, initialCategory = "chat", onClose }: ModelSettingsDialogProps) {
  const [category, setCategory] = useState<SettingsCategory>(initialCategory);
  const title = modelCategories.find((c) => c.value === category)!.label;
  const shown = modelsOfCategory(models, category);
  return (
    <ModalBox
      label={`${title}设置`}
      className="q-model-dialog"
      backdropClassName="q-model-dialog-backdrop"
      onBackdrop={onClose}
      onEscape={onClose}
    >
      <header className="q-model-dialog-head">
        <div>
          <h2 className="q-model-dialog-title">{title}设置</h2>
          <p className="q-subtitle">
            管理当前类别模型的运行偏好，修改立即生效并保存在本机，可切换 Tab 查看其他类别
          </p>
        </div>
        <IconButton className="q-icon-button is-large q-model-dialog-close" onClick={onClose} label="关闭">
          <CloseIcon size={14} />
        </IconButton>
      </header>
      <div className="q-model-dialog-tabs">
        <SegmentedControl options={modelCategories} value={category} onChange={setCategory} />
      </div>
      <div className="q-model-dialog-body">
        {shown.length > 0 ? (
          <>
            <h3 className="q-model-dialog-heading">{title}</h3>
            {shown.map((model) => (
              <ModelSettingsCard key={model.key} model={model} />
            ))}
          </>
        ) : (
          <p className="q-picker-empty">当前类别暂无可用模型</p>
        )}
      </div>
    </ModalBox>
  );
}
