import { X } from 'lucide-react';
import { useEffect, useId, useLayoutEffect, useRef, type ReactNode } from 'react';
import { DialogError } from './DialogError';
import { addOpenModal, ModalSerial, nextModalSerial, removeOpenModal } from './modalStack';

export interface ModalProps {
  title: string;
  onClose: () => void;
  className?: string;
  showHeading?: boolean;
  // 'auto' puts the page's error under the heading; 'manual' leaves it to the content (a <DialogError/>).
  errorPlacement?: 'auto' | 'manual';
  children?: ReactNode;
}

function usable(element: HTMLElement): boolean {
  return element.isConnected && !element.matches(':disabled');
}

// Where the focus goes when the element that opened a dialog cannot take it back: the dialog still open
// on top, else the heading of the view now shown.
function focusFallback() {
  const dialogs = [...document.querySelectorAll<HTMLDialogElement>('dialog[open]')];
  const dialog = dialogs[dialogs.length - 1];
  const target = dialog
    ? dialog.querySelector<HTMLElement>('button:not(:disabled), [href], input:not(:disabled), select, [tabindex]')
    : document.querySelector<HTMLElement>('main h1');
  target?.focus();
}

// The one dialog wrapper. The dialog is open exactly while the owner renders it: Escape and a backdrop click
// only ask the owner to close, and a close the browser forces on its own is undone until the owner agrees.
export function Modal({ title, onClose, className, showHeading = true, errorPlacement = 'auto', children }: ModalProps) {
  const dialogRef = useRef<HTMLDialogElement>(null);
  const titleId = useId();
  const serial = useRef(0);
  if (serial.current === 0) serial.current = nextModalSerial();
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useLayoutEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const mine = serial.current;
    let mounted = true;
    if (!dialog.open) dialog.showModal();
    addOpenModal(mine);

    const onCancel = (event: Event) => {
      event.preventDefault();
      onCloseRef.current();
    };
    const onForcedClose = () => {
      if (!mounted || !dialog.isConnected) return;
      dialog.showModal();
      onCloseRef.current();
    };
    dialog.addEventListener('cancel', onCancel);
    dialog.addEventListener('close', onForcedClose);
    return () => {
      mounted = false;
      dialog.removeEventListener('cancel', onCancel);
      dialog.removeEventListener('close', onForcedClose);
      if (dialog.open) dialog.close();
      removeOpenModal(mine);
      if (opener && usable(opener)) opener.focus();
      if (!opener || !usable(opener) || document.activeElement !== opener) focusFallback();
    };
  }, []);

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    const onClick = (event: MouseEvent) => {
      if (event.target === dialog) onCloseRef.current();
    };
    dialog.addEventListener('click', onClick);
    return () => dialog.removeEventListener('click', onClick);
  }, []);

  return (
    <ModalSerial.Provider value={serial.current}>
      <dialog
        ref={dialogRef}
        className={className ? `modal ${className}` : 'modal'}
        aria-labelledby={showHeading ? titleId : undefined}
        aria-label={showHeading ? undefined : title}
      >
        {showHeading ? (
          <div className="modal-heading">
            <h2 id={titleId}>{title}</h2>
            <button type="button" className="icon-button" aria-label="Pencereyi kapat" onClick={() => onCloseRef.current()}>
              <X size={18} aria-hidden="true" />
            </button>
          </div>
        ) : null}
        {errorPlacement === 'auto' ? <DialogError /> : null}
        {children}
      </dialog>
    </ModalSerial.Provider>
  );
}
