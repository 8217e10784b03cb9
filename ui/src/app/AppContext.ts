import { createContext, useContext, type Dispatch, type RefObject, type SetStateAction } from 'react';
import type { CoreBridge } from '../lib/coreBridge';
import type {
  Detection,
  Guide,
  JobAction,
  PlanRequest,
  Profile,
  Settings,
  HeldSnapshot,
  StatusFilter,
  SystemInfo,
  ThemeChoice,
  Tool,
  UpdateRecord,
  VersionPickerRequest,
  ViewId,
} from '../lib/types';
import type { AppUpdateState } from '../update/useAppUpdate';

type Setter<T> = Dispatch<SetStateAction<T>>;

// Everything the views share: the App state, its setters, derived values and actions.
export interface AppModel {
  bridge: CoreBridge;
  inShell: boolean;

  currentView: ViewId;
  // Switches the view and keeps search and filters (navigateTo resets them).
  setCurrentView: Setter<ViewId>;
  themeChoice: ThemeChoice;
  setThemeChoice: Setter<ThemeChoice>;
  selectedToolIds: string[];
  setSelectedToolIds: Setter<string[]>;
  searchText: string;
  setSearchText: Setter<string>;
  activeCategory: string;
  setActiveCategory: Setter<string>;
  statusFilter: StatusFilter;
  setStatusFilter: Setter<StatusFilter>;
  systemInfo: SystemInfo | null;
  detections: Detection[];
  scanning: boolean;
  availableUpdates: UpdateRecord[];
  updateChecking: boolean;
  lastCheckedAt: number | null;
  autoCheckEnabled: boolean;
  backgroundSettings: Settings;
  savingSettings: boolean;
  notificationErrorText: string;
  snapshot: HeldSnapshot;
  reviewPlan: PlanRequest | null;
  setReviewPlan: Setter<PlanRequest | null>;
  agreementAccepted: boolean;
  setAgreementAccepted: Setter<boolean>;
  startingPlan: boolean;
  detailsTool: Tool | null;
  setDetailsTool: Setter<Tool | null>;
  versionPickerRequest: VersionPickerRequest | null;
  setVersionPickerRequest: Setter<VersionPickerRequest | null>;
  openGuide: Guide | null;
  setOpenGuide: Setter<Guide | null>;
  customizingProfile: Profile | null;
  setCustomizingProfile: Setter<Profile | null>;
  selectionModalOpen: boolean;
  setSelectionModalOpen: Setter<boolean>;
  closeRequestOpen: boolean;
  setCloseRequestOpen: Setter<boolean>;
  aboutOpen: boolean;
  setAboutOpen: Setter<boolean>;
  errorMessage: string;
  setErrorMessage: Setter<string>;
  toastMessage: string;
  showToast(message: string): void;
  clearToast(): void;
  isOnline: boolean;
  expandedLogJobId: string | null;
  setExpandedLogJobId: Setter<string | null>;
  appUpdate: AppUpdateState;
  searchInputRef: RefObject<HTMLInputElement | null>;

  installedDetection(toolId: string): Detection | undefined;
  selectedTools: Tool[];
  selectedMissingTools: Tool[];
  visibleTools: Tool[];
  visibleGuides: Guide[];
  recentJobs: HeldSnapshot['jobs'];
  systemLine: string;

  navigateTo(view: ViewId): void;
  searchFromTitleBar(text: string): void;
  toggleSelection(toolId: string): void;
  addToSelection(toolIds: string[], name: string): void;
  rescanSystem(): void;
  runUpdateCheck(silent: boolean): void;
  saveSettings(changed: Partial<Settings>): void;
  clearJobHistory(): void;
  openVersionPicker(tool: Tool, packageId?: string, version?: string): void;
  openPlan(ids: string[], action?: JobAction, packageIds?: Record<string, string>): void;
  startPlan(): void;
  // Reads the queue again after a command that changed it (the page never edits its copy itself).
  refreshSnapshot(): Promise<void>;
}

export const AppContext = createContext<AppModel | null>(null);

export function useApp(): AppModel {
  const model = useContext(AppContext);
  if (!model) throw new Error('useApp outside App');
  return model;
}
