// The chat's to-dos with their state, as the task monitor lists them.
import { memo } from "react";
import { Icon } from "../../../controls/icons";
import type { TodoRecord } from "../../state";
import "./status.css";

export type TodoLook = "completed" | "in_progress" | "pending";

// How a to-do is drawn: cancelled, waiting and blocked ones (and unknown states) as pending.
export const todoLook = (status: string): TodoLook =>
  status === "completed" || status === "in_progress" ? status : "pending";

function TodoMark({ look }: { look: TodoLook }) {
  return (
    <Icon size={14} className="q-todo-mark">
      <circle cx="12" cy="12" r="9" />
      {look === "completed" && <path d="M8 12.5l2.5 2.5L16 9.5" />}
      {look === "in_progress" && <path d="M12 3a9 9 0 0 1 0 18z" fill="currentColor" stroke="none" />}
    </Icon>
  );
}

export const TodoList = memo(function TodoList({ todos }: { todos: TodoRecord[] }) {
  return (
    <ul className="q-plain-list q-todos" aria-label="待办">
      {todos.map((todo) => {
        const look = todoLook(todo.status);
        return (
          <li key={todo.id} className="q-todo" data-look={look} title={todo.content}>
            <TodoMark look={look} />
            <span className="q-clamp q-todo-text">{todo.content}</span>
          </li>
        );
      })}
    </ul>
  );
});
