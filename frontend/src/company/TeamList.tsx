// A company's team: "员工团队 (n)" with "添加员工", then one row per employee with its status,
// efficiency, role, finished tasks, working hours and current task, each removable.
import { CloseIcon } from "../controls/icons";
import { workHours, type CompanyEmployee } from "./companyRecords";
import { IconButton } from "../controls/IconButton";

export interface TeamListProps {
  employees: CompanyEmployee[];
  emptyText: string;
  onHire: () => void;
  onRemove: (employeeId: string) => void;
}

function EmployeeRow({ employee, onRemove }: { employee: CompanyEmployee; onRemove: () => void }) {
  const working = employee.status === "working";
  return (
    <li className="q-company-employee">
      <div className="q-company-employee-head">
        <span className="q-company-dot" data-state={working ? "working" : "idle"} />
        <span className="q-ellipsis q-company-employee-name">{employee.name}</span>
        <span className="q-company-employee-efficiency">{employee.efficiency}% 效率</span>
        <IconButton className="q-icon-button q-company-remove" onClick={onRemove} label="移除员工">
          <CloseIcon size={12} />
        </IconButton>
      </div>
      <p className="q-company-employee-role">{employee.role}</p>
      <p className="q-company-employee-work">
        {employee.tasksCompleted} 个任务 · {workHours(employee)} 小时
      </p>
      {working && employee.currentTask && (
        <p className="q-company-employee-task">正在：{employee.currentTask.name}</p>
      )}
    </li>
  );
}

export function TeamList({ employees, emptyText, onHire, onRemove }: TeamListProps) {
  return (
    <section className="q-company-section">
      <div className="q-section-head q-company-section-head">
        <h4>员工团队 ({employees.length})</h4>
        <button type="button" className="q-text-button" onClick={onHire}>
          添加员工
        </button>
      </div>
      {employees.length > 0 ? (
        <ul className="q-plain-list q-company-list" aria-label="员工团队">
          {employees.map((employee) => (
            <EmployeeRow key={employee.id} employee={employee} onRemove={() => onRemove(employee.id)} />
          ))}
        </ul>
      ) : (
        <p className="q-company-empty">{emptyText}</p>
      )}
    </section>
  );
}
