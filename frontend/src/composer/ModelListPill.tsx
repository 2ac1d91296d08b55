// The pill that stands for the model list: its loading state, a failure or an empty list (a
// click loads the list again), or the current model.
import { loadModels, type ModelCatalogState } from "../chat/modelCatalog";

export function modelPillText(
  catalog: ModelCatalogState,
  enabledCount: number,
  currentModel: string,
): string {
  if (catalog.loading) return "模型加载中…";
  if (catalog.failed) return "模型加载失败，点此重试";
  if (catalog.loaded && enabledCount === 0) return "暂无可用模型，点此重试";
  return currentModel !== "" ? currentModel : "选择模型";
}

export function ModelListPill({
  catalog,
  enabledCount,
  currentModel,
}: {
  catalog: ModelCatalogState;
  enabledCount: number;
  currentModel: string;
}) {
  const text = modelPillText(catalog, enabledCount, currentModel);
  return (
    <button
      type="button"
      className="q-outline-button q-composer-pill q-model-pill"
      data-loading={catalog.loading ? "true" : undefined}
      title={catalog.failed ? "模型列表加载失败，点击重试" : "点击重试加载模型列表"}
      onClick={() => {
        if (!catalog.loading) void loadModels();
      }}
    >
      <span className="q-ellipsis q-model-pill-text">{text}</span>
    </button>
  );
}
