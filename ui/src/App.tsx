import { startTransition, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { AppContext, type AppModel } from './app/AppContext';
import { Frame } from './components/Frame';
import { findTool, overviewToolIds, toolCatalog } from './lib/catalog';
import { createCoreBridge } from './lib/coreBridge';
import { installedDetection, visibleGuides, visibleTools } from './lib/filters';
import { catalogLinkFor } from './lib/linkRouting';
import { emptyQueueCopy, mergeQueueChanges, type QueueCopy } from './lib/queueCopy';
import { detectShell, subscribe, type ShellApi } from './lib/shell';
import {
  autoCheckStorageKey,
  readInitialAutoCheck,
  readInitialTheme,
  themeStorageKey,
  writeStoredValue,
} from './lib/storage';
import { allCategories, guides, wingetRepositoryUrl } from './lib/tables';
import { errorText } from './lib/text';
import type {
  Detection,
  Guide,
  JobAction,
  PlanRequest,
  Profile,
  Settings,
  SnapshotChanges,
  StatusFilter,
  SystemInfo,
  ThemeChoice,
  Tool,
  UpdateRecord,
  UpdateStatus,
  VersionPickerRequest,
  ViewId,
} from './lib/types';
import { useAppUpdate } from './update/useAppUpdate';

export const pollIntervalMs = 1200;
// The first read brings the whole history, which can take seconds; ticks meanwhile do not ask for it
// again, unless it has gone unanswered this long.
export const wholeQueuePatienceMs = 15000;
export const toastDurationMs = 4500;

function online(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}

export interface AppProps {
  // The shell's script interface; found from the page's marker when not given, null for the preview.
  shell?: ShellApi | null;
}

export function App({ shell: givenShell }: AppProps) {
  const shell = useMemo(() => (givenShell === undefined ? detectShell() : givenShell), [givenShell]);
  const bridge = useMemo(() => createCoreBridge(shell), [shell]);
  const inShell = bridge.inShell;

  const [currentView, setCurrentView] = useState<ViewId>('overview');
  const [themeChoice, setThemeChoice] = useState<ThemeChoice>(readInitialTheme);
  const [selectedToolIds, setSelectedToolIds] = useState<string[]>([]);
  const [searchText, setSearchText] = useState('');
  const [activeCategory, setActiveCategory] = useState(allCategories);
  const [statusFilter, setStatusFilter] = useState<StatusFilter>('all');
  const [systemInfo, setSystemInfo] = useState<SystemInfo | null>(null);
  const [detections, setDetections] = useState<Detection[]>([]);
  const [scanning, setScanning] = useState(inShell);
  const [availableUpdates, setAvailableUpdates] = useState<UpdateRecord[]>([]);
  const [updateChecking, setUpdateChecking] = useState(false);
  const [lastCheckedAt, setLastCheckedAt] = useState<number | null>(null);
  const [autoCheckEnabled, setAutoCheckEnabled] = useState<boolean>(readInitialAutoCheck);
  const [backgroundSettings, setBackgroundSettings] = useState<Settings>(() => ({
    keepRunning: true,
    autoCheck: readInitialAutoCheck(),
    notifications: true,
    intervalHours: 6,
  }));
  const [savingSettings, setSavingSettings] = useState(false);
  const [notificationErrorText, setNotificationErrorText] = useState('');
  const [queueCopy, setQueueCopy] = useState<QueueCopy>(emptyQueueCopy);
  const snapshot = queueCopy.snapshot;
  const [reviewPlan, setReviewPlan] = useState<PlanRequest | null>(null);
  const [agreementAccepted, setAgreementAccepted] = useState(false);
  const [startingPlan, setStartingPlan] = useState(false);
  const [detailsTool, setDetailsTool] = useState<Tool | null>(null);
  const [versionPickerRequest, setVersionPickerRequest] = useState<VersionPickerRequest | null>(null);
  const [openGuide, setOpenGuide] = useState<Guide | null>(null);
  const [customizingProfile, setCustomizingProfile] = useState<Profile | null>(null);
  const [selectionModalOpen, setSelectionModalOpen] = useState(false);
  const [closeRequestOpen, setCloseRequestOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [errorMessage, setErrorMessage] = useState('');
  // A toast carries a counter so that the same text shown again restarts its timer.
  const [toast, setToast] = useState({ message: '', serial: 0 });
  const [isOnline, setIsOnline] = useState(online);
  const [expandedLogJobId, setExpandedLogJobId] = useState<string | null>(null);
  const appUpdate = useAppUpdate(shell, bridge);

  const searchInputRef = useRef<HTMLInputElement | null>(null);
  const updateCheckInFlight = useRef(false);
  const previousActive = useRef<boolean | null>(null);
  const alive = useRef(false);
  // The start-up scan counts as a running scan, so a rescan waits for it.
  const scanInFlight = useRef(inShell);
  const savingInFlight = useRef(false);
  const startInFlight = useRef(false);
  // The copy of the queue that replies are merged into; reads name its revision so the core sends only
  // what changed. Every read is numbered when sent, and a reply older than one already applied is
  // dropped, so a slow poll can never put back a queue that a later read has replaced.
  const heldQueue = useRef<QueueCopy>(emptyQueueCopy);
  const wholeQueueAskedAt = useRef<number | null>(null);
  const snapshotRequests = useRef(0);
  const snapshotApplied = useRef(0);

  // The latest values for handlers that outlive a render.
  const latest = useRef({ backgroundSettings, autoCheckEnabled, availableUpdates, reviewPlan, agreementAccepted });
  latest.current = { backgroundSettings, autoCheckEnabled, availableUpdates, reviewPlan, agreementAccepted };

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const showToast = useCallback((message: string) => {
    setToast((t) => ({ message, serial: t.serial + 1 }));
  }, []);
  const clearToast = useCallback(() => setToast((t) => ({ message: '', serial: t.serial + 1 })), []);

  useEffect(() => {
    if (!toast.message) return;
    const timer = window.setTimeout(() => setToast((t) => ({ message: '', serial: t.serial + 1 })), toastDurationMs);
    return () => window.clearTimeout(timer);
  }, [toast]);

  const reportError = useCallback((error: unknown) => {
    if (alive.current) setErrorMessage(errorText(error));
  }, []);

  const applyUpdateStatus = useCallback((status: UpdateStatus) => {
    // Every poll brings the list anew; the held one stays while it reads the same, or the whole page
    // would be drawn again every poll of an idle window.
    const updates = status.updates ?? [];
    setAvailableUpdates((held) => (JSON.stringify(held) === JSON.stringify(updates) ? held : updates));
    setLastCheckedAt(status.checkedAt ? status.checkedAt : null);
    setUpdateChecking(Boolean(status.checking));
    setNotificationErrorText(status.notificationError ?? '');
  }, []);

  const beginSnapshotRead = useCallback(() => ++snapshotRequests.current, []);
  // False for a reply older than one already applied.
  const applySnapshot = useCallback((request: number, changes: SnapshotChanges | null) => {
    if (request <= snapshotApplied.current) return false;
    snapshotApplied.current = request;
    const merged = mergeQueueChanges(heldQueue.current, changes);
    if (merged !== heldQueue.current) {
      heldQueue.current = merged;
      setQueueCopy(merged);
    }
    return true;
  }, []);

  const refreshSnapshot = useCallback(async () => {
    const request = beginSnapshotRead();
    const changes = await bridge.get_snapshot(heldQueue.current.revision);
    if (alive.current) applySnapshot(request, changes);
  }, [bridge, beginSnapshotRead, applySnapshot]);

  // Both replies are awaited before either is applied. Ticks do not wait for each other, so a reply
  // that never comes stops nothing; a late one is applied only if no later poll was applied first. Only
  // the whole history, before the page holds any copy, is not asked for twice at once.
  const pollCore = useCallback(() => {
    const since = heldQueue.current.revision;
    const whole = since === '';
    if (whole) {
      const asked = wholeQueueAskedAt.current;
      if (asked !== null && Date.now() - asked < wholeQueuePatienceMs) return;
      wholeQueueAskedAt.current = Date.now();
    }
    const request = beginSnapshotRead();
    const statusCall: Promise<UpdateStatus | null> = inShell ? bridge.get_update_status() : Promise.resolve(null);
    void Promise.allSettled([bridge.get_snapshot(since), statusCall]).then(([snap, status]) => {
      if (whole) wholeQueueAskedAt.current = null;
      if (!alive.current) return;
      if (snap.status === 'rejected') return reportError(snap.reason);
      if (status.status === 'rejected') return reportError(status.reason);
      if (applySnapshot(request, snap.value) && status.value) applyUpdateStatus(status.value);
    });
  }, [bridge, inShell, beginSnapshotRead, applySnapshot, applyUpdateStatus, reportError]);

  const runUpdateCheck = useCallback(
    (silent: boolean) => {
      if (!inShell || updateCheckInFlight.current || !online()) return;
      updateCheckInFlight.current = true;
      setUpdateChecking(true);
      bridge
        .check_updates()
        .then(
          (updates) => {
            if (!alive.current) return;
            setAvailableUpdates(updates);
            setLastCheckedAt(Date.now());
            if (!silent) {
              showToast(
                updates.length > 0
                  ? `${updates.length} araç için yeni sürüm bulundu.`
                  : 'Katalogdaki araçlar için yeni sürüm bulunamadı.',
              );
            }
          },
          (error) => {
            if (!silent) reportError(error);
          },
        )
        .finally(() => {
          updateCheckInFlight.current = false;
          if (alive.current) setUpdateChecking(false);
        });
    },
    [bridge, inShell, showToast, reportError],
  );

  // Start-up: every call starts at once and none waits for another.
  useEffect(() => {
    let live = true;
    bridge.system_info().then(
      (info) => live && setSystemInfo(info),
      (error) => live && setErrorMessage(errorText(error)),
    );
    bridge
      .scan_tools()
      .then(
        (list) => live && setDetections(list),
        (error) => live && setErrorMessage(errorText(error)),
      )
      .finally(() => {
        if (!live) return;
        scanInFlight.current = false;
        setScanning(false);
      });
    if (inShell) {
      bridge.get_background_settings().then(
        (settings) => {
          if (!live) return;
          setBackgroundSettings(settings);
          setAutoCheckEnabled(settings.autoCheck);
        },
        (error) => live && setErrorMessage(errorText(error)),
      );
    }
    return () => {
      live = false;
    };
  }, [bridge, inShell]);

  useEffect(() => {
    pollCore();
    if (!inShell) return;
    const timer = window.setInterval(pollCore, pollIntervalMs);
    return () => window.clearInterval(timer);
  }, [pollCore, inShell]);

  useEffect(() => {
    const unsubscribe = shell
      ? [
          subscribe(shell, 'updates-changed', (payload) => applyUpdateStatus(payload as UpdateStatus)),
          subscribe(shell, 'navigate-updates', () => setCurrentView('updates')),
          subscribe(shell, 'close-requested', () => setCloseRequestOpen(true)),
          subscribe(shell, 'storage-error', (payload) => setErrorMessage(errorText(payload))),
        ]
      : [];
    return () => unsubscribe.forEach((end) => end());
  }, [shell, applyUpdateStatus]);

  useEffect(() => {
    const onOnline = () => {
      setIsOnline(online());
      if (inShell && latest.current.autoCheckEnabled) runUpdateCheck(true);
    };
    const onOffline = () => setIsOnline(online());
    window.addEventListener('online', onOnline);
    window.addEventListener('offline', onOffline);
    return () => {
      window.removeEventListener('online', onOnline);
      window.removeEventListener('offline', onOffline);
    };
  }, [inShell, runUpdateCheck]);

  // End-of-plan refresh: only a change from running to idle rescans and re-checks.
  useEffect(() => {
    const before = previousActive.current;
    previousActive.current = snapshot.active;
    if (before === true && !snapshot.active) {
      bridge.scan_tools().then((list) => alive.current && setDetections(list), reportError);
      runUpdateCheck(true);
    }
  }, [snapshot.active, bridge, runUpdateCheck, reportError]);

  useEffect(() => {
    writeStoredValue(autoCheckStorageKey, autoCheckEnabled);
  }, [autoCheckEnabled]);

  // Applied before the first paint, so a dark choice never flashes light at start.
  useLayoutEffect(() => {
    const media = typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-color-scheme: dark)') : null;
    const apply = () => {
      const theme = themeChoice === 'system' ? (media?.matches ? 'dark' : 'light') : themeChoice;
      document.documentElement.dataset.theme = theme;
    };
    apply();
    writeStoredValue(themeStorageKey, themeChoice);
    if (themeChoice !== 'system' || !media) return;
    media.addEventListener('change', apply);
    return () => media.removeEventListener('change', apply);
  }, [themeChoice]);

  // Links that would open a new window go to the core, which opens only addresses from its own tables.
  useEffect(() => {
    if (!inShell) return;
    const onClick = (event: MouseEvent) => {
      const target = event.target;
      if (!(target instanceof Element)) return;
      const anchor = target.closest('a');
      if (!anchor || anchor.target !== '_blank') return;
      const link = catalogLinkFor(anchor.href, toolCatalog, guides, wingetRepositoryUrl);
      if (!link) return;
      event.preventDefault();
      bridge.open_catalog_link(link.toolId).catch(reportError);
    };
    document.addEventListener('click', onClick);
    return () => document.removeEventListener('click', onClick);
  }, [inShell, bridge, reportError]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== 'k') return;
      if (document.querySelector('dialog[open]')) return;
      event.preventDefault();
      searchInputRef.current?.focus();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  // Drawn as a transition: React draws the new view in slices between which the page stays free to
  // paint and take input, where drawing a history page of fifty jobs at once held it for about 50 ms.
  const navigateTo = useCallback((view: ViewId) => {
    startTransition(() => {
      setCurrentView(view);
      setSearchText('');
      setActiveCategory(allCategories);
      setStatusFilter('all');
    });
  }, []);

  const searchFromTitleBar = useCallback((text: string) => {
    setSearchText(text);
    setCurrentView('catalog');
  }, []);

  const toggleSelection = useCallback((toolId: string) => {
    setSelectedToolIds((ids) => (ids.includes(toolId) ? ids.filter((id) => id !== toolId) : [...ids, toolId]));
  }, []);

  const addToSelection = useCallback(
    (toolIds: string[], name: string) => {
      setSelectedToolIds((ids) => {
        const next = [...ids];
        for (const id of toolIds) if (!next.includes(id)) next.push(id);
        return next;
      });
      showToast(`${name} seçim listene eklendi.`);
    },
    [showToast],
  );

  const rescanSystem = useCallback(() => {
    if (scanInFlight.current) return;
    scanInFlight.current = true;
    setScanning(true);
    setErrorMessage('');
    void Promise.allSettled([bridge.system_info(), bridge.scan_tools()]).then(([info, list]) => {
      scanInFlight.current = false;
      if (!alive.current) return;
      if (info.status === 'rejected') reportError(info.reason);
      else if (list.status === 'rejected') reportError(list.reason);
      else {
        setSystemInfo(info.value);
        setDetections(list.value);
        if (!inShell) showToast('Gerçek sistem bilgileri masaüstü uygulamasında okunur.');
      }
      setScanning(false);
    });
  }, [bridge, inShell, reportError, showToast]);

  const saveSettings = useCallback(
    (changed: Partial<Settings>) => {
      if (savingInFlight.current) return;
      savingInFlight.current = true;
      setSavingSettings(true);
      const merged = { ...latest.current.backgroundSettings, ...changed };
      const reply = inShell ? bridge.set_background_settings(merged) : Promise.resolve(merged);
      reply
        .then((settings) => {
          if (!alive.current) return;
          setBackgroundSettings(settings);
          setAutoCheckEnabled(settings.autoCheck);
        }, reportError)
        .finally(() => {
          savingInFlight.current = false;
          if (alive.current) setSavingSettings(false);
        });
    },
    [bridge, inShell, reportError],
  );

  const clearJobHistory = useCallback(() => {
    bridge
      .clear_history()
      .then(() => refreshSnapshot())
      .then(() => alive.current && showToast('İşlem geçmişi temizlendi.'), reportError);
  }, [bridge, refreshSnapshot, showToast, reportError]);

  const openVersionPicker = useCallback((tool: Tool, packageId?: string, version?: string) => {
    setDetailsTool(null);
    setVersionPickerRequest({ tool, packageId, version });
  }, []);

  const openPlan = useCallback((ids: string[], action: JobAction = 'install', packageIds: Record<string, string> = {}) => {
    const planPackages = { ...packageIds };
    const targetVersions: Record<string, string> = {};
    if (action === 'upgrade') {
      for (const id of ids) {
        const record = latest.current.availableUpdates.find((u) => u.toolId === id);
        if (!record) {
          setErrorMessage('Önce güncellemeleri yeniden denetle. Hedef sürüm henüz doğrulanmadı.');
          return;
        }
        targetVersions[id] = record.availableVersion;
        planPackages[id] = record.packageId || findTool(id)?.packageId || '';
      }
    }
    setAgreementAccepted(false);
    setSelectionModalOpen(false);
    setErrorMessage('');
    setReviewPlan({ ids: [...ids], action, targetVersions, packageIds: planPackages });
  }, []);

  const startPlan = useCallback(() => {
    const { reviewPlan: plan, agreementAccepted: accepted } = latest.current;
    if (!plan || !accepted || startInFlight.current) return;
    startInFlight.current = true;
    setStartingPlan(true);
    setErrorMessage('');
    const finish = () => {
      startInFlight.current = false;
      if (alive.current) setStartingPlan(false);
    };
    bridge
      .start_operation({
        toolIds: plan.ids,
        action: plan.action,
        agreementsAccepted: accepted,
        expectedVersions: plan.targetVersions,
        packageIds: plan.packageIds,
      })
      .then(
        async () => {
          // The core has admitted the plan: it counts as started even if reading the queue back fails.
          try {
            await refreshSnapshot();
          } catch (error) {
            reportError(error);
          }
          if (!alive.current) return;
          setReviewPlan(null);
          setSelectedToolIds([]);
          setCurrentView('installations');
        },
        reportError,
      )
      .finally(finish);
  }, [bridge, refreshSnapshot, reportError]);

  const isInstalled = useCallback((toolId: string) => installedDetection(detections, toolId), [detections]);
  const selectedTools = selectedToolIds.map((id) => findTool(id)).filter((t): t is Tool => t !== undefined);
  const filterState = { currentView, searchText, activeCategory, statusFilter };

  let systemLine = 'Paket sağlayıcısı kontrol ediliyor.';
  if (systemInfo) {
    systemLine =
      systemInfo.supported && systemInfo.wingetVersion
        ? `WinGet ${systemInfo.wingetVersion}`
        : 'WinGet bulunamadı veya bu Windows sürümü desteklenmiyor.';
  }

  const model: AppModel = {
    bridge,
    inShell,
    currentView,
    setCurrentView,
    themeChoice,
    setThemeChoice,
    selectedToolIds,
    setSelectedToolIds,
    searchText,
    setSearchText,
    activeCategory,
    setActiveCategory,
    statusFilter,
    setStatusFilter,
    systemInfo,
    detections,
    scanning,
    availableUpdates,
    updateChecking,
    lastCheckedAt,
    autoCheckEnabled,
    backgroundSettings,
    savingSettings,
    notificationErrorText,
    snapshot,
    reviewPlan,
    setReviewPlan,
    agreementAccepted,
    setAgreementAccepted,
    startingPlan,
    detailsTool,
    setDetailsTool,
    versionPickerRequest,
    setVersionPickerRequest,
    openGuide,
    setOpenGuide,
    customizingProfile,
    setCustomizingProfile,
    selectionModalOpen,
    setSelectionModalOpen,
    closeRequestOpen,
    setCloseRequestOpen,
    aboutOpen,
    setAboutOpen,
    errorMessage,
    setErrorMessage,
    toastMessage: toast.message,
    showToast,
    clearToast,
    isOnline,
    expandedLogJobId,
    setExpandedLogJobId,
    appUpdate,
    searchInputRef,
    installedDetection: isInstalled,
    selectedTools,
    selectedMissingTools: selectedTools.filter((t) => !installedDetection(detections, t.id)),
    visibleTools: visibleTools(toolCatalog, overviewToolIds, filterState, detections, availableUpdates),
    visibleGuides: visibleGuides(guides, filterState),
    recentJobs: snapshot.jobs.slice(-4).reverse(),
    systemLine,
    navigateTo,
    searchFromTitleBar,
    toggleSelection,
    addToSelection,
    rescanSystem,
    runUpdateCheck,
    saveSettings,
    clearJobHistory,
    openVersionPicker,
    openPlan,
    startPlan,
    refreshSnapshot,
  };

  return (
    <AppContext.Provider value={model}>
      <Frame />
    </AppContext.Provider>
  );
}
