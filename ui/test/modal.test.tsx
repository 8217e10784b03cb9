import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Modal } from '../src/components/Modal';

// An owner that decides itself whether a close request is granted.
function Owner({ grant, onRequest, dropOpener }: { grant: boolean; onRequest: () => void; dropOpener?: boolean }) {
  const [open, setOpen] = useState(false);
  const [openerShown, setOpenerShown] = useState(true);
  return (
    <>
      {openerShown ? (
        <button type="button" onClick={() => setOpen(true)}>
          Aç
        </button>
      ) : null}
      <button type="button" onClick={() => setOpen(false)}>
        Dışarıdan kapat
      </button>
      {open ? (
        <Modal
          title="Deneme"
          onClose={() => {
            onRequest();
            if (grant) setOpen(false);
            if (dropOpener) setOpenerShown(false);
          }}
        >
          <p>İçerik</p>
        </Modal>
      ) : null}
    </>
  );
}

function openFrom(grant: boolean, dropOpener = false) {
  const onRequest = vi.fn();
  render(<Owner grant={grant} onRequest={onRequest} dropOpener={dropOpener} />);
  const opener = screen.getByRole('button', { name: 'Aç' });
  opener.focus();
  fireEvent.click(opener);
  const dialog = screen.getByRole('dialog', { name: 'Deneme' }) as HTMLDialogElement;
  return { onRequest, opener, dialog };
}

describe('Modal', () => {
  it('opens as a modal dialog labelled by its title', () => {
    const { dialog } = openFrom(true);
    expect(dialog.open).toBe(true);
    expect(dialog).toHaveClass('modal');
  });

  it.each([
    ['Escape', (dialog: HTMLDialogElement) => fireEvent(dialog, new Event('cancel', { cancelable: true }))],
    ['a backdrop click', (dialog: HTMLDialogElement) => fireEvent.click(dialog)],
    ['the close button', () => fireEvent.click(screen.getByRole('button', { name: 'Pencereyi kapat' }))],
  ])('%s only asks the owner; a refused request keeps the dialog open', (_name, request) => {
    const { onRequest, dialog } = openFrom(false);
    request(dialog);
    expect(onRequest).toHaveBeenCalledTimes(1);
    expect(dialog.open).toBe(true);
    expect(dialog.isConnected).toBe(true);
  });

  it('Escape never closes the dialog by itself', () => {
    const { dialog } = openFrom(true);
    const escape = new Event('cancel', { cancelable: true });
    fireEvent(dialog, escape);
    expect(escape.defaultPrevented).toBe(true);
  });

  it('a click inside the content is not a close request', () => {
    const { onRequest } = openFrom(true);
    fireEvent.click(screen.getByText('İçerik'));
    expect(onRequest).not.toHaveBeenCalled();
  });

  it('a granted request removes the dialog and gives the focus back to the opener', () => {
    const { dialog, opener } = openFrom(true);
    screen.getByRole('button', { name: 'Pencereyi kapat' }).focus();
    fireEvent(dialog, new Event('cancel', { cancelable: true }));
    expect(dialog.isConnected).toBe(false);
    expect(dialog.open).toBe(false);
    expect(document.activeElement).toBe(opener);
  });

  // The opener may be gone (its view changed) or disabled by what the dialog did: the focus then goes to
  // the shown view's heading instead of falling to the page body.
  it.each([
    ['removed', true, () => {}],
    ['disabled', false, (opener: HTMLElement) => opener.setAttribute('disabled', '')],
  ])('gives the focus to the view heading when the opener was %s meanwhile', (_name, drop, change) => {
    render(
      <main className="main-column">
        <h1 tabIndex={-1}>Kurulumlar &amp; İşlemler</h1>
      </main>,
    );
    const { dialog, opener } = openFrom(true, drop);
    change(opener);
    fireEvent(dialog, new Event('cancel', { cancelable: true }));
    expect(dialog.isConnected).toBe(false);
    expect(document.activeElement).toBe(screen.getByRole('heading', { name: 'Kurulumlar & İşlemler' }));
  });

  it('a close the browser forces is undone and reported while the owner keeps the dialog', () => {
    const { onRequest, dialog } = openFrom(false);
    act(() => dialog.close());
    expect(dialog.open).toBe(true);
    expect(onRequest).toHaveBeenCalledTimes(1);
  });

  it('a forced close that the owner grants leaves no dialog behind', () => {
    const { dialog } = openFrom(true);
    act(() => dialog.close());
    expect(dialog.isConnected).toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('closes when the owner drops it', () => {
    const { dialog } = openFrom(false);
    fireEvent.click(screen.getByRole('button', { name: 'Dışarıdan kapat', hidden: true }));
    expect(dialog.open).toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('can leave out its heading row and is then labelled by its title alone', () => {
    render(<Modal title="Python sürüm seçimi" showHeading={false} onClose={() => {}} />);
    expect(screen.getByRole('dialog', { name: 'Python sürüm seçimi' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Pencereyi kapat' })).toBeNull();
  });
});
