import { useApp } from '../app/AppContext';
import { Modal } from '../components/Modal';
import { actionLabels } from '../lib/tables';
import { SelectionPanel } from '../panels/SelectionPanel';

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
      {app.reviewPlan ? (
        <Modal
          title={`${actionLabels[app.reviewPlan.action]} planını incele`}
          className="plan-modal"
          onClose={() => {
            if (!app.startingPlan) app.setReviewPlan(null);
          }}
        />
      ) : null}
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
      {app.versionPickerRequest ? (
        <Modal
          title={`${app.versionPickerRequest.tool.name} sürüm seçimi`}
          className="version-modal"
          showHeading={false}
          onClose={() => app.setVersionPickerRequest(null)}
        />
      ) : null}
      {app.openGuide ? (
        <Modal title={app.openGuide.name} className="guide-modal" onClose={() => app.setOpenGuide(null)} />
      ) : null}
      {app.closeRequestOpen ? (
        <Modal title="İşlem devam ediyor" className="close-modal" onClose={() => app.setCloseRequestOpen(false)} />
      ) : null}
      {app.aboutOpen ? (
        <Modal title="Vantora hakkında" className="about-modal" onClose={() => app.setAboutOpen(false)} />
      ) : null}
    </>
  );
}
