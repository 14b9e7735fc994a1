import { memo, useEffect, useRef, useState } from 'react';
import { findMenuImage, menuImagePath } from '@morvat/domain/contracts/menu-library';
import { Icon } from '../../../components/Icon';
import { whenNearViewport } from '../../../lib/near-viewport';

export interface ProductPhotoProps {
  imageKey?: string | null;
  className?: string;
}

/**
 * A product's photo from the menu library, or the cup icon where there is none or it failed to
 * load. The failure is remembered per key, so another key on the same element gets a fresh try.
 * The photo is requested once its box comes near the viewport; until then the box shows its
 * background alone.
 */
export const ProductPhoto = memo(function ProductPhoto({ imageKey, className }: ProductPhotoProps) {
  const [failedKey, setFailedKey] = useState<string | null>(null);
  const [near, setNear] = useState(false);
  const boxRef = useRef<HTMLSpanElement | null>(null);
  const image = findMenuImage(imageKey);
  const showImage = image !== undefined && failedKey !== imageKey;
  useEffect(() => {
    const box = boxRef.current;
    if (near || !showImage || !box) return;
    return whenNearViewport(box, () => setNear(true));
  }, [near, showImage]);
  return (
    <span ref={boxRef} className={className ? `product-photo ${className}` : 'product-photo'} aria-hidden="true">
      {!showImage ? (
        <Icon name="cup" />
      ) : near ? (
        <img
          src={menuImagePath(image)}
          alt=""
          width={384}
          height={384}
          loading="lazy"
          decoding="async"
          draggable={false}
          onError={() => setFailedKey(imageKey ?? null)}
        />
      ) : null}
    </span>
  );
});
