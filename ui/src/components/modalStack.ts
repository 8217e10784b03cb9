import { createContext, useContext, useSyncExternalStore } from 'react';

// The open modals in the order they were shown; the last one lies on top.
const openModals: number[] = [];
const listeners = new Set<() => void>();
let lastSerial = 0;

export function nextModalSerial(): number {
  lastSerial += 1;
  return lastSerial;
}

function changed() {
  for (const listener of [...listeners]) listener();
}

export function addOpenModal(serial: number) {
  openModals.push(serial);
  changed();
}

export function removeOpenModal(serial: number) {
  const at = openModals.indexOf(serial);
  if (at >= 0) openModals.splice(at, 1);
  changed();
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

function topModal(): number | undefined {
  return openModals[openModals.length - 1];
}

// The serial of the modal a component is rendered in.
export const ModalSerial = createContext<number | null>(null);

// True inside the modal that lies on top of all others.
export function useIsTopModal(): boolean {
  const serial = useContext(ModalSerial);
  const top = useSyncExternalStore(subscribe, topModal);
  return serial !== null && serial === top;
}
