// The script interface the desktop shell injects into every page it serves.
export type Unlisten = () => void;

export interface ShellApi {
  // Resolves with the command's reply; rejects with the command's error text (a plain string).
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  // Hands each event's payload to the handler; the result (or what it resolves to) ends the subscription.
  listen(event: string, handler: (payload: unknown) => void): Unlisten | Promise<Unlisten>;
}

declare global {
  interface Window {
    __VANTORA__?: ShellApi;
  }
}

// The marker is present only inside the shell; an ordinary browser shows the preview.
export function detectShell(): ShellApi | null {
  const marker = typeof window === 'undefined' ? undefined : window.__VANTORA__;
  if (!marker || typeof marker.invoke !== 'function' || typeof marker.listen !== 'function') return null;
  return marker;
}

// Subscribes at once and returns a synchronous unsubscribe that also works before the shell has answered.
export function subscribe(shell: ShellApi, event: string, handler: (payload: unknown) => void): Unlisten {
  let ended = false;
  let unlisten: Unlisten | undefined;
  const result = shell.listen(event, (payload) => {
    if (!ended) handler(payload);
  });
  const take = (fn: Unlisten) => {
    if (ended) fn();
    else unlisten = fn;
  };
  if (typeof result === 'function') take(result);
  else
    void Promise.resolve(result).then(take, () => {
      // A refused subscription leaves nothing to end.
    });
  return () => {
    if (ended) return;
    ended = true;
    unlisten?.();
  };
}
