import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ArtifactViewerPage } from "../../../src/pages/artifact/ArtifactViewerPage";
import { artifactFileName, artifactKind } from "../../../src/pages/artifact/artifactKind";
import { installBridge } from "../../fakes/fakeBridge";

describe("artifactKind", () => {
  it.each([
    ["/w/REPORT.MD", "markdown"],
    ["/w/board.canvas.json", "canvas"],
    ["/w/data.json", "text"],
    ["/w/notes.markdown", "unknown"],
    ["/w/photo.JPEG", "image"],
    ["/w/icon.svg", "image"],
    ["/w/page.htm", "html"],
    ["/w/page.HTML", "html"],
    ["/w/conf.yml", "text"],
    ["/w/.env", "text"],
    ["/w/Makefile", "unknown"],
    ["/w/archive.zip", "unknown"],
  ])("%s is shown as %s", (path, kind) => {
    expect(artifactKind(path)).toBe(kind);
  });

  it.each([
    ["C:\\Users\\me\\报告.md", "报告.md"],
    ["/w/a/b.txt", "b.txt"],
    ["/w/folder/", "/w/folder/"],
    ["plain", "plain"],
  ])("the name of %s is %s", (path, name) => {
    expect(artifactFileName(path)).toBe(name);
  });
});

describe("ArtifactViewerPage", () => {
  function viewer(path: string | null) {
    const bridge = installBridge("artifact-viewer");
    bridge.answer("get_artifact_viewer_path", () => path);
    bridge.answer("plugin:window|set_title", () => null);
    return bridge;
  }
  const titles = (bridge: ReturnType<typeof viewer>) =>
    bridge.callsOf("plugin:window|set_title").map((args) => args.value);

  it("waits while no file is set, and shows a failed question's text instead", async () => {
    viewer(null);
    render(<ArtifactViewerPage />);
    expect(await screen.findByText("等待打开文件…")).toBeTruthy();
    expect(screen.getByText("交付预览")).toBeTruthy();
    const failing = installBridge("artifact-viewer");
    failing.answer("get_artifact_viewer_path", () => {
      throw "poisoned";
    });
    render(<ArtifactViewerPage />);
    expect(await screen.findByText("poisoned")).toBeTruthy();
  });

  it("shows the file the back end names and follows every switch", async () => {
    const bridge = viewer("C:\\w\\报告.md");
    bridge.answer("read_file_content", ({ path }) => {
      if (path === "/w/broken.txt") throw "读取失败: No such file or directory";
      return "# 季度总结\n\n**增长** 明显";
    });
    bridge.answer("read_file_base64", () => "data:image/png;base64,iVBORw0KGgo=");
    render(<ArtifactViewerPage />);
    expect((await screen.findByRole("heading", { name: "季度总结" })).tagName).toBe("H1");
    expect(screen.getByText("报告.md")).toBeTruthy();
    expect(screen.getByText("C:\\w\\报告.md")).toBeTruthy();
    await waitFor(() => expect(titles(bridge)).toEqual(["报告.md — Quenlow 交付预览"]));

    bridge.emit("artifact:open", { filePath: "/w/broken.txt" });
    expect(await screen.findByText("读取失败: No such file or directory")).toBeTruthy();
    // The header's button stays usable after a failed read.
    expect(screen.getByTitle("用系统应用打开")).toBeTruthy();

    bridge.emit("artifact:open", { filePath: "/w/chart.png" });
    const image = (await screen.findByAltText("chart.png")) as HTMLImageElement;
    expect(image.src).toBe("data:image/png;base64,iVBORw0KGgo=");
    expect(screen.queryByText(/读取失败/)).toBeNull();
    await waitFor(() => expect(titles(bridge).at(-1)).toBe("chart.png — Quenlow 交付预览"));
  });

  it("puts an html file in the host's deliverable frame, with scripts but no origin of its own", async () => {
    const bridge = viewer("/w/page.html");
    bridge.answer("read_file_content", () => "<p>hi</p><script>parent.x = 1</script>");
    const { container } = render(<ArtifactViewerPage />);
    const frame = (await screen.findByTitle("page.html")) as HTMLIFrameElement;
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts");
    expect(frame.getAttribute("src")).toBe(bridge.deliverableFrameUrl);
    expect(frame.hasAttribute("srcdoc")).toBe(false);
    expect(container.querySelector("script")).toBeNull();
  });

  it("offers the system application for a file it cannot show, and reports its failure", async () => {
    const bridge = viewer("/w/data.xlsx");
    let opens = 0;
    bridge.answer("open_with_system", () => {
      opens += 1;
      if (opens > 1) throw "打开失败: no application";
      return null;
    });
    render(<ArtifactViewerPage />);
    expect(await screen.findByText("该文件类型暂不支持内嵌预览，请用系统应用打开查看。")).toBeTruthy();
    fireEvent.click(screen.getByText("用系统应用打开"));
    await waitFor(() => expect(bridge.callsOf("open_with_system")).toEqual([{ path: "/w/data.xlsx" }]));
    fireEvent.click(screen.getByTitle("用系统应用打开"));
    expect(await screen.findByText("打开失败: no application")).toBeTruthy();
    expect(bridge.callsOf("read_file_content")).toEqual([]);
  });

  it("shows a result document as a result view without the system button", async () => {
    const bridge = viewer("/w/BOARD.Canvas.json");
    bridge.answer("read_file_content", () => '{"title":"看板","metrics":[{"label":"通过","value":9}]}');
    render(<ArtifactViewerPage />);
    expect((await screen.findByRole("heading", { level: 1 })).textContent).toBe("看板");
    expect(screen.getByText("通过")).toBeTruthy();
    expect(screen.queryByText(/"title"/)).toBeNull();
    expect(screen.queryByTitle("用系统应用打开")).toBeNull();
    // The view reads the file once; the viewer does not read it beside it.
    expect(bridge.callsOf("read_file_content")).toEqual([{ path: "/w/BOARD.Canvas.json" }]);
  });

  it("shows a result document's failure in the view and replaces it on the next file", async () => {
    const bridge = viewer("/w/broken.canvas.json");
    bridge.answer("read_file_content", ({ path }) => (path === "/w/broken.canvas.json" ? "{oops" : "# 说明"));
    render(<ArtifactViewerPage />);
    expect(await screen.findByText("结果视图加载失败：文件不是有效的 JSON")).toBeTruthy();
    expect(screen.getByText("重试")).toBeTruthy();
    bridge.emit("artifact:open", { filePath: "/w/notes.md" });
    expect((await screen.findByRole("heading", { name: "说明" })).tagName).toBe("H1");
    expect(screen.queryByText(/结果视图加载失败/)).toBeNull();
    await waitFor(() => expect(titles(bridge).at(-1)).toBe("notes.md — Quenlow 交付预览"));
  });
});
