import { useEffect, useRef } from 'react';
import { Icon, type IconName } from '../../../components/Icon';
import { UNDO_WINDOW_MS } from '../hooks/useCartUndo';

export interface UndoBarProps {
  /** Null hides the strip. */
  text: string | null;
  /** When the removal happened; a new stamp gives the full six seconds again. */
  stamp: number;
  onUndo: () => void;
  onExpire: () => void;
  icon?: IconName;
}

/** The six-second strip that offers to put back what was just removed. */
export function UndoBar({ text, stamp, onUndo, onExpire, icon = 'trash' }: UndoBarProps) {
  const onExpireRef = useRef(onExpire);
  onExpireRef.current = onExpire;

  useEffect(() => {
    if (text === null) return undefined;
    const timer = setTimeout(() => onExpireRef.current(), UNDO_WINDOW_MS);
    return () => clearTimeout(timer);
  }, [text, stamp]);

  if (text === null) return null;
  return (
    <div className="undo-bar" role="status" aria-live="polite">
      <Icon name={icon} />
      <span className="undo-bar__text">{text}</span>
      <button type="button" className="undo-bar__action" onClick={onUndo}>
        تراجع
      </button>
    </div>
  );
}
