// An agent's basic form: name, description and default model, following the agent whenever it
// changes, saved together; the notice says how it went.
import { useEffect, useMemo, useState } from "react";
import { api } from "../../../api/commands";
import type { Agent } from "../../../api/contract.gen";
import { errorText } from "../../../api/errorText";
import { modelCatalog } from "../../../chat/modelCatalog";
import { useSignal } from "../../../lib/signal";
import { defaultModelOptions, nameToSave } from "./agentRules";

export function useBasicForm(
  agent: Agent,
  reloadAgents: () => Promise<void>,
  showNotice: (text: string) => void,
) {
  const [name, setName] = useState(agent.name);
  const [description, setDescription] = useState(agent.description);
  const [model, setModel] = useState(agent.default_model);
  const catalog = useSignal(modelCatalog);
  const options = useMemo(() => defaultModelOptions(catalog.models), [catalog.models]);

  // The fields follow the agent whenever it changes, a reload included.
  useEffect(() => {
    setName(agent.name);
    setDescription(agent.description);
    setModel(agent.default_model);
  }, [agent]);

  const save = async () => {
    try {
      await api.agents.update({
        id: agent.id,
        name: nameToSave(name, agent.name),
        description,
        defaultModel: model,
      });
      await reloadAgents();
      showNotice("已保存");
    } catch (error) {
      showNotice(`保存失败：${errorText(error)}`);
    }
  };

  return { name, setName, description, setDescription, model, setModel, options, save };
}
