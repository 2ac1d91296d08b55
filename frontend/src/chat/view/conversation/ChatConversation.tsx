// The open chat's conversation bound to a chat store: the plan card, the stored and page-made
// messages, and the live reply. It renders again only when the open chat, the message list, the
// plan, whether a permission question waits, whether older rows remain or the live reply's id
// changes; the live reply follows the stream on its own.
import { memo } from "react";
import type { ChatStore } from "../../chatStore";
import { PlanCard } from "../cards/PlanCard";
import { LiveReply } from "./LiveReply";
import { MessageList } from "./MessageList";

export const ChatConversation = memo(function ChatConversation({
  store,
  id,
  footer,
}: {
  store: ChatStore;
  id?: string;
  footer?: React.ReactNode;
}) {
  const chatId = store.use((s) => s.currentChatId);
  const messages = store.use((s) => s.messages);
  const liveId = store.use((s) => (s.streaming ? s.replyId : ""));
  const plan = store.use((s) => s.questPlan);
  const asking = store.use((s) => s.permissionRequest !== null);
  const hasOlder = store.use((s) => s.hasOlderMessages);
  const header = plan ? (
    <PlanCard
      plan={plan.plan}
      onConfirm={() => void store.confirmPlan()}
      onRegenerate={() => void store.rejectPlan().then(() => store.regenerate())}
      onReject={() => void store.rejectPlan()}
    />
  ) : undefined;
  return (
    <MessageList
      id={id}
      chatId={chatId}
      messages={messages}
      onRegenerate={store.regenerate}
      onDelete={store.removeMessage}
      header={header}
      requestInView={asking}
      hasOlder={hasOlder}
      onNearTop={store.loadOlderMessages}
      live={<LiveReply store={store} />}
      liveId={liveId}
      footer={footer}
    />
  );
});
