import { AboutModal } from '../about/AboutModal';
import { useApp } from '../app/AppContext';
import { Modal } from '../components/Modal';
import { SelectionPanel } from '../panels/SelectionPanel';
import { CloseRequestModal } from './CloseRequestModal';
import { GuideModal } from './GuideModal';
import { PlanReviewModal } from './PlanReviewModal';
import { ProfileCustomizerModal } from './ProfileCustomizerModal';
import { ToolDetailsModal } from './ToolDetailsModal';
import { VersionPickerModal } from './VersionPickerModal';

// Each modal is present exactly while its state is set; its close action clears that state.
export function Modals() {
  const app = useApp();
  return (
    <>
      {app.selectionModalOpen ? (
        <Modal title="Kurulum listen" className="selection-modal" onClose={() => app.setSelectionModalOpen(false)}>
          <SelectionPanel />
        </Modal>
      ) : null}
      {app.reviewPlan ? <PlanReviewModal plan={app.reviewPlan} /> : null}
      {app.detailsTool ? <ToolDetailsModal tool={app.detailsTool} /> : null}
      {app.customizingProfile ? <ProfileCustomizerModal profile={app.customizingProfile} /> : null}
      {app.versionPickerRequest ? <VersionPickerModal request={app.versionPickerRequest} /> : null}
      {app.openGuide ? <GuideModal guide={app.openGuide} /> : null}
      {app.closeRequestOpen ? <CloseRequestModal /> : null}
      {app.aboutOpen ? <AboutModal /> : null}
    </>
  );
}
