// A result document with every section kind, and one made of hostile and oversized values.
export const kResultDocument = {
  title: "季度运营看板",
  summary: "第三季度的订单、渠道与待修问题。",
  metrics: [
    { label: "订单数", value: 1280, note: "环比 +12%", tone: "success" },
    { label: "退款率", value: "3.4%", tone: "warning" },
    { label: "故障", value: 2, tone: "danger" },
    { label: "客单价", value: "¥86" },
  ],
  sections: [
    {
      type: "chart",
      chart: "pie",
      title: "渠道占比",
      data: [
        { label: "官网", value: 50 },
        { label: "小程序", value: 30 },
        { label: "门店", value: 20 },
      ],
    },
    {
      type: "chart",
      chart: "bar",
      title: "各区订单",
      data: [
        { label: "华东", value: 400 },
        { label: "华南", value: 300 },
        { label: "华北", value: 0 },
      ],
    },
    {
      type: "chart",
      chart: "line",
      title: "月度趋势",
      categories: ["七月", "八月", "九月"],
      series: [
        { name: "订单", values: [380, 420, 480] },
        { name: "退款", values: [12, 15, 9] },
      ],
    },
    {
      type: "table",
      title: "门店明细",
      columns: ["门店", "订单", "评分"],
      rows: [
        ["静安店", "10", "4.8"],
        ["徐汇店", "9", "4.5"],
        ["浦东店", "120", "4.9"],
        ["长宁店", "2", "4.1"],
      ],
    },
    {
      type: "issues",
      title: "待修问题",
      items: [
        {
          priority: "P0",
          title: "支付回调超时",
          file: "src/pay/callback.ts",
          evidence: "日志 504",
          impact: "订单卡在待支付",
          fix: "回调改为异步重试",
        },
        { title: "缺少索引", fix: "给 orders.user_id 建索引" },
      ],
    },
    {
      type: "timeline",
      title: "进度",
      events: [
        { time: "09-01", label: "立项" },
        { time: "09-20", label: "上线" },
      ],
    },
    {
      type: "markdown",
      title: "说明",
      content:
        "## 结论\n\n- 订单**稳步**增长\n- 详见 [报告](https://example.com/r)",
    },
  ],
};

// The instruction the first issue's button copies.
export const kFirstIssuePrompt = [
  "请修复以下问题：",
  "文件：src/pay/callback.ts",
  "优先级：P0",
  "问题：支付回调超时",
  "证据：日志 504",
  "影响：订单卡在待支付",
  "修复方式：回调改为异步重试",
].join("\n");

const kHostile =
  '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>';

export const kHostileDocument = {
  title: kHostile,
  summary: kHostile,
  metrics: [
    { label: kHostile, value: kHostile, note: kHostile, tone: kHostile },
  ],
  sections: [
    {
      type: "chart",
      chart: "pie",
      title: kHostile,
      data: [
        { label: kHostile, value: "1e400" },
        { label: "b", value: { x: 1 } },
        { label: "c", value: 2 },
      ],
    },
    {
      type: "chart",
      chart: "bar",
      data: Array.from({ length: 5000 }, (_, i) => ({
        label: `${kHostile}${i}`,
        value: i % 7 === 0 ? "NaN" : i,
      })),
    },
    {
      type: "chart",
      chart: "line",
      categories: Array.from({ length: 2000 }, (_, i) => `${kHostile}${i}`),
      series: [
        {
          name: kHostile,
          values: Array.from({ length: 2000 }, (_, i) => (i % 3 ? i : null)),
        },
      ],
    },
    {
      type: "table",
      columns: [kHostile],
      rows: [[kHostile], [null], "not a row"],
    },
    {
      type: "issues",
      items: [{ priority: kHostile, title: kHostile, file: kHostile }],
    },
    {
      type: "markdown",
      content: `# ${kHostile}\n\n[点我](javascript:window.__pwned=3) [图](data:text/html,x) **${kHostile}**`,
    },
    { type: "chart", chart: "radar" },
    { type: kHostile },
    "not a section",
  ],
};
