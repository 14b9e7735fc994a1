import { useCopy } from '../copy/CopyProvider';
import { Notice } from '@morvat/web/components/Notice';

/** Where the device report was saved: the path reads left to right inside an Arabic sentence too. */
export function ExportedNotice({ path }: { path: string }) {
  const { t } = useCopy();
  return (
    <Notice tone="success">
      {t.exportedTo}{' '}
      <bdi dir="ltr" className="native-path">
        {path}
      </bdi>
    </Notice>
  );
}
