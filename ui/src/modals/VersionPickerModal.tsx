import { useApp } from '../app/AppContext';
import { Modal } from '../components/Modal';
import { errorText } from '../lib/text';
import type { VersionPickerRequest } from '../lib/types';
import { VersionPicker } from './VersionPicker';

export function VersionPickerModal({ request }: { request: VersionPickerRequest }) {
  const app = useApp();
  const { tool } = request;
  const detection = app.detections.find((d) => d.toolId === tool.id);
  // Closing while a request is under way keeps a later picker of another request open.
  const close = () => app.setVersionPickerRequest((open) => (open === request ? null : open));

  const onQueued = async () => {
    // The core has admitted the plan: it counts as started even if reading the queue back fails.
    try {
      await app.refreshSnapshot();
    } catch (error) {
      app.setErrorMessage(errorText(error));
    }
    close();
    app.setSelectedToolIds((ids) => ids.filter((id) => id !== tool.id));
    app.setCurrentView('installations');
  };

  return (
    <Modal title={`${tool.name} sürüm seçimi`} className="version-modal" showHeading={false} errorPlacement="manual" onClose={close}>
      <VersionPicker
        bridge={app.bridge}
        inShell={app.inShell}
        tool={tool}
        detection={detection}
        initialPackageId={request.packageId}
        initialVersion={request.version}
        busy={app.snapshot.active}
        onClose={close}
        onQueued={onQueued}
      />
    </Modal>
  );
}
