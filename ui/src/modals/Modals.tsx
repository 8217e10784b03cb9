import { useApp } from '../app/AppContext';
import { Modal } from '../components/Modal';
import { SelectionPanel } from '../panels/SelectionPanel';
import { CloseRequestModal } from './CloseRequestModal';
import { PlanReviewModal } from './PlanReviewModal';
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
      {app.detailsTool ? (
        <Modal title={app.detailsTool.name} className="details-modal" onClose={() => app.setDetailsTool(null)} />
      ) : null}
      {app.customizingProfile ? (
        <Modal
          title={`${app.customizingProfile.name} · Ortamı özelleştir`}
          className="profile-modal"
          onClose={() => app.setCustomizingProfile(null)}
        />
      ) : null}
      {app.versionPickerRequest ? <VersionPickerModal request={app.versionPickerRequest} /> : null}
      {app.openGuide ? (
        <Modal title={app.openGuide.name} className="guide-modal" onClose={() => app.setOpenGuide(null)} />
      ) : null}
      {app.closeRequestOpen ? <CloseRequestModal /> : null}
      {app.aboutOpen ? (
        <Modal title="Vantora hakkında" className="about-modal" onClose={() => app.setAboutOpen(false)} />
      ) : null}
    </>
  );
}
