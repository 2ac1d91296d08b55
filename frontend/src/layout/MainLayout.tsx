// The frame of the workbench pages: the title bar, the sidebar with the chat list and the main
// area that shows the routed page. It shares the open state of the sidebar, the task monitor and
// the feedback dialog, and the composer's mode state, through LayoutContext.
import { useCallback, useMemo, useState } from "react";
import { Outlet, useLocation, useNavigate } from "react-router";
import { chatStore } from "../chat/chatStore";
import { newChatFolder } from "../chat/newChat";
import { TopNotice } from "../controls/NoticePill";
import { useNotice } from "../controls/useNotice";
import { AgentsSidebar } from "../sidebar/AgentsSidebar";
import { feedbackData } from "./feedbackData";
import { FeedbackModal } from "./FeedbackModal";
import { LayoutContext, type LayoutContextValue } from "./LayoutContext";
import { modeStore, useModeState } from "./modeStore";
import { TitleBar } from "./TitleBar";
import { useChatList } from "./useChatList";
import { UpdatePanel } from "./UpdatePanel";
import { WorkspaceCard } from "./WorkspaceCard";
import "./layout.css";

const kNoticeMs = 2200;

export function MainLayout() {
  const [sidebarOpen, setSidebarOpen] = useState(true);
  const [monitorOpen, setMonitorOpen] = useState(true);
  const [feedbackOpen, setFeedbackOpen] = useState(false);
  const mode = useModeState();
  const chats = chatStore.use((s) => s.chats);
  const currentChatId = chatStore.use((s) => s.currentChatId);
  const visibleChats = useMemo(() => chats.filter((c) => !c.archived), [chats]);
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const [notice, notify] = useNotice(kNoticeMs);
  const exportChat = useCallback(
    async (id: string) => {
      const said = await chatStore.exportChat(id);
      if (said !== null) notify(said);
    },
    [notify],
  );

  useChatList();

  const onNewChat = useCallback(async () => {
    await chatStore.createChat(newChatFolder());
    if (pathname !== "/app") navigate("/app");
  }, [pathname, navigate]);

  // A chat chosen while another page shows opens the chat page with it.
  const onSelectChat = useCallback(
    (id: string) => {
      chatStore.selectChat(id);
      if (pathname !== "/app") navigate("/app");
    },
    [pathname, navigate],
  );

  const context = useMemo<LayoutContextValue>(
    () => ({
      sidebarOpen,
      setSidebarOpen,
      monitorOpen,
      setMonitorOpen,
      feedbackOpen,
      setFeedbackOpen,
      workspaceMode: mode.workspaceMode,
      setWorkspaceMode: modeStore.setMode,
      videoSubMode: mode.videoSubMode,
      setVideoSubMode: modeStore.setVideoSubMode,
      imageType: mode.imageType,
      posterType: mode.posterType,
      imageModel: mode.imageModel,
      setImageType: modeStore.setImageType,
      setPosterType: modeStore.setPosterType,
      setImageModel: modeStore.setImageModel,
    }),
    [sidebarOpen, monitorOpen, feedbackOpen, mode],
  );

  return (
    <LayoutContext.Provider value={context}>
      <div className="q-main-layout">
        <TitleBar
          sidebarOpen={sidebarOpen}
          monitorOpen={monitorOpen}
          feedbackOpen={feedbackOpen}
          onToggleSidebar={() => setSidebarOpen(!sidebarOpen)}
          onNewChat={() => void onNewChat()}
          onToggleMonitor={() => setMonitorOpen(!monitorOpen)}
          onToggleFeedback={setFeedbackOpen}
          chats={visibleChats}
          onSelectChat={onSelectChat}
        />
        <div className="q-layout-row">
          {sidebarOpen && (
            <AgentsSidebar
              chats={visibleChats}
              currentChatId={currentChatId}
              onSelectChat={onSelectChat}
              onNewChat={() => void onNewChat()}
              onRenameChat={(id, title) => void chatStore.renameChat(id, title)}
              onTogglePin={(id) => void chatStore.togglePin(id)}
              onArchiveChat={(id) => void chatStore.archiveChat(id)}
              onSetChatGroup={(id, group) => void chatStore.setChatGroup(id, group)}
              onExportChat={(id) => void exportChat(id)}
              onReloadChats={reloadChats}
              updatePanel={embeddedUpdatePanel}
            />
          )}
          <main className="q-main-area">
            <Outlet />
          </main>
        </div>
        <FeedbackModal
          open={feedbackOpen}
          onClose={() => setFeedbackOpen(false)}
          data={() => feedbackData(chatStore.get(), modeStore.get().workspaceMode)}
          wholeConversation={chatStore.loadWholeChat}
        />
        <WorkspaceCard />
        <TopNotice text={notice} className="q-layout-notice" />
      </div>
    </LayoutContext.Provider>
  );
}

const reloadChats = () => void chatStore.loadChats();
const embeddedUpdatePanel = (onClose: () => void) => <UpdatePanel embedded onClose={onClose} />;
