import { useApp } from '../app/AppContext';
import { errorText } from '../lib/text';

export function useCancelRemaining(): () => void {
  const app = useApp();
  // The buttons change nothing themselves: a later poll brings cancelRequested and the end of the plan.
  return () => {
    app.bridge.cancel_remaining().catch((error) => app.setErrorMessage(errorText(error)));
  };
}
