import { useCallback, useEffect, useRef, useState } from 'react';
import type { CoreBridge } from '../lib/coreBridge';
import { subscribe, type ShellApi } from '../lib/shell';
import { errorText } from '../lib/text';

// The application's own self-update state. The frame reads it; the settings card drives it.
export type AppUpdatePhase = 'idle' | 'checking' | 'current' | 'downloading' | 'ready' | 'installing' | 'error';

export interface AppUpdateState {
  version: string;
  phase: AppUpdatePhase;
  nextVersion: string | null;
  progress: number | null;
  message: string;
  checkNow(): void;
  install(): void;
}

export const bundledVersion = '0.1.0';
export const firstUpdateCheckMs = 8_000;
export const updateCheckIntervalMs = 21_600_000;
export const operationRunningRefusal = 'Bir işlem sürerken uygulama güncellenemez veya yeniden başlatılamaz.';

// What the shell's updater answers for a newer release; `rid` names it in later calls.
export interface UpdateDescriptor {
  rid: number;
  version: string;
}

interface HeldUpdate {
  update: UpdateDescriptor;
  bytesRid: number | null;
}

type DownloadMessage =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished'; data?: unknown };

// The whole-number percentage shown while downloading; 0 while the total is unknown.
export function downloadPercent(received: number, total: number): number {
  if (!total) return 0;
  return Math.round(Math.min(100, (received / total) * 100));
}

let channelSerial = 0;

export function useAppUpdate(shell: ShellApi | null, bridge: Pick<CoreBridge, 'get_snapshot'>): AppUpdateState {
  const [version, setVersion] = useState(bundledVersion);
  const [phase, setPhase] = useState<AppUpdatePhase>('idle');
  const [nextVersion, setNextVersion] = useState<string | null>(null);
  const [progress, setProgress] = useState<number | null>(null);
  const [message, setMessage] = useState('');

  // Refs, not state: the timers' callbacks must see the current values, not those of their first render.
  const heldUpdate = useRef<HeldUpdate | null>(null);
  const checkInFlight = useRef(false);
  const installInFlight = useRef(false);

  const runCheck = useCallback(
    async (silent: boolean) => {
      if (!shell || checkInFlight.current || heldUpdate.current) return;
      checkInFlight.current = true;
      setPhase('checking');
      setMessage('');
      let unlisten: (() => void) | null = null;
      try {
        const update = (await shell.invoke('plugin:updater|check', {})) as UpdateDescriptor | null;
        if (!update) {
          setPhase('current');
          return;
        }
        const held: HeldUpdate = { update, bytesRid: null };
        heldUpdate.current = held;
        setNextVersion(update.version);
        setPhase('downloading');
        setProgress(0);

        let total = 0;
        let received = 0;
        const channelId = `__channel:app-update-${(channelSerial += 1)}`;
        unlisten = subscribe(shell, channelId, (payload) => {
          const step = payload as DownloadMessage;
          if (step?.event === 'Started') {
            total = Number(step.data?.contentLength ?? 0) || 0;
          } else if (step?.event === 'Progress') {
            received += Number(step.data?.chunkLength ?? 0) || 0;
            if (total !== 0) setProgress(downloadPercent(received, total));
          }
        });
        const bytesRid = (await shell.invoke('plugin:updater|download', {
          rid: update.rid,
          onEvent: { __channel: channelId },
        })) as number;
        held.bytesRid = bytesRid;
        setProgress(null);
        setPhase('ready');
      } catch (error) {
        heldUpdate.current = null;
        setProgress(null);
        if (silent) {
          setPhase('idle');
        } else {
          setPhase('error');
          setMessage(errorText(error));
        }
      } finally {
        unlisten?.();
        checkInFlight.current = false;
      }
    },
    [shell],
  );

  const checkNow = useCallback(() => {
    void runCheck(false);
  }, [runCheck]);

  // The queue is read afresh right before the install and again before the restart: a plan started while
  // the install ran must not be cut off by the restart.
  const install = useCallback(() => {
    const held = heldUpdate.current;
    if (!shell || !held || held.bytesRid === null || installInFlight.current) return;
    installInFlight.current = true;
    setPhase('installing');
    const refuseWhileRunning = async () => {
      const snapshot = await bridge.get_snapshot();
      if (snapshot.active) throw new Error(operationRunningRefusal);
    };
    void (async () => {
      try {
        await refuseWhileRunning();
        await shell.invoke('plugin:updater|install', { updateRid: held.update.rid, bytesRid: held.bytesRid });
        await refuseWhileRunning();
        await shell.invoke('plugin:process|restart', {});
      } catch (error) {
        heldUpdate.current = null;
        setPhase('error');
        setMessage(errorText(error));
      } finally {
        installInFlight.current = false;
      }
    })();
  }, [shell, bridge]);

  useEffect(() => {
    if (!shell) return;
    let live = true;
    shell.invoke('plugin:app|version', {}).then(
      (reply) => {
        if (live && typeof reply === 'string' && reply) setVersion(reply);
      },
      () => {
        // The bundled version stays.
      },
    );
    const first = window.setTimeout(() => void runCheck(true), firstUpdateCheckMs);
    const repeat = window.setInterval(() => void runCheck(true), updateCheckIntervalMs);
    return () => {
      live = false;
      window.clearTimeout(first);
      window.clearInterval(repeat);
    };
  }, [shell, runCheck]);

  return { version, phase, nextVersion, progress, message, checkNow, install };
}
