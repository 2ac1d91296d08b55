// The companies both company suites' scripted service holds: a draft, and the active company
// with its goal, budget and team (each suite adds the phases and the ledger it checks).
export const kDraft = {
  id: "c1",
  name: "草稿公司",
  status: "draft",
  goal: "还没开工",
  totalBudget: 1000,
  usedBudget: 0,
  durationDays: 3,
};

export const kActiveCompany = {
  id: "c2",
  name: "记账工坊",
  status: "active",
  goal: "做一个记账 App，一周上线",
  conditions: "首月 100 个用户",
  totalBudget: 3000,
  usedBudget: 1250,
  durationDays: 7,
  employees: [
    {
      id: "e1",
      name: "张伟",
      role: "产品经理",
      efficiency: 90,
      status: "working",
      tasksCompleted: 3,
      totalWorkMinutes: 185,
      currentTask: { name: "写需求文档" },
    },
    { id: "e2", name: "李娜", role: "前端工程师", efficiency: 75, status: "idle", tasksCompleted: 1, totalWorkMinutes: 40 },
  ],
};
