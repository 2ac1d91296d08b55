// "模型": the models the account server lists, in its sort order (the window's model catalogue,
// which the page loads again when it opens).
import { modelCatalog } from "../../../chat/modelCatalog";
import { ProviderLogo } from "../../../controls/ProviderLogo";
import { useSignal } from "../../../lib/signal";
import { SettingsCard, TabHeading } from "../settingsControls";
import { Badge } from "../../../controls/Badge";

const text = (value: unknown) => (typeof value === "string" ? value : "");

export function ModelsTab() {
  const { models, loading, failed } = useSignal(modelCatalog);
  return (
    <>
      <TabHeading title="模型" description="当前服务端可用的模型列表。" />
      <SettingsCard>
        {failed || models.length === 0 ? (
          <p className="q-settings-empty">{loading ? "正在加载模型列表…" : "模型列表加载失败，请稍后重试"}</p>
        ) : (
          models.map((model) => (
            <div key={model.key} className="q-line-row q-model-row">
              <ProviderLogo provider={text(model.provider)} size={28} />
              <span className="q-ellipsis q-model-row-name">{text(model.displayName) || model.key}</span>
              {text(model.badge) !== "" && <Badge shape="tag">{text(model.badge)}</Badge>}
              {model.reasoning === true && <Badge shape="tag">推理</Badge>}
              {!model.enabled && <Badge shape="tag">已停用</Badge>}
            </div>
          ))
        )}
      </SettingsCard>
    </>
  );
}
