import { memo, type KeyboardEvent, type RefObject } from 'react';
import { Icon } from '../../../components/Icon';

export interface SearchBarProps {
  value: string;
  onChange: (text: string) => void;
  onSubmit: () => void;
  inputRef: RefObject<HTMLInputElement | null>;
}

/** The menu search field: Escape clears it, Enter takes the first match, "/" reaches it from the page. */
export const SearchBar = memo(function SearchBar({ value, onChange, onSubmit, inputRef }: SearchBarProps) {
  function onKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === 'Escape' && value !== '') {
      event.preventDefault();
      onChange('');
    } else if (event.key === 'Enter') {
      // An input method still composing owns its Enter.
      if (event.nativeEvent.isComposing || event.keyCode === 229) return;
      event.preventDefault();
      onSubmit();
    }
  }

  return (
    <label className="search">
      <Icon name="search" />
      <input
        ref={inputRef}
        type="search"
        value={value}
        placeholder="دوّر على صنف..."
        aria-label="البحث في المنيو"
        aria-keyshortcuts="/"
        enterKeyHint="search"
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="off"
        spellCheck={false}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={onKeyDown}
      />
      {value !== '' ? (
        <button
          type="button"
          className="search-clear"
          aria-label="امسح البحث"
          onClick={() => {
            onChange('');
            inputRef.current?.focus();
          }}
        >
          <Icon name="close" />
        </button>
      ) : (
        <kbd className="search-kbd" aria-hidden="true">
          /
        </kbd>
      )}
    </label>
  );
});
