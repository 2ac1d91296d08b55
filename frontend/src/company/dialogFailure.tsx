// A company dialog's word on a refused action (`useDialogFailure`): shown inside the dialog, left
// of its buttons, so no notice lies over its fields.
export function DialogFailure({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <p className="q-modal-failure" role="alert">
      {text}
    </p>
  );
}
