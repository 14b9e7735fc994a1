import { memo, useState } from 'react';
import { findMenuImage, menuImagePath } from '@morvat/domain/contracts/menu-library';
import { Icon } from '../../../components/Icon';

export interface ProductPhotoProps {
  imageKey?: string | null;
  className?: string;
}

/**
 * A product's photo from the menu library, or the cup icon where there is none or it failed to
 * load. The failure is remembered per key, so another key on the same element gets a fresh try.
 */
export const ProductPhoto = memo(function ProductPhoto({ imageKey, className }: ProductPhotoProps) {
  const [failedKey, setFailedKey] = useState<string | null>(null);
  const image = findMenuImage(imageKey);
  const showImage = image !== undefined && failedKey !== imageKey;
  return (
    <span className={className ? `product-photo ${className}` : 'product-photo'} aria-hidden="true">
      {showImage ? (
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
      ) : (
        <Icon name="cup" />
      )}
    </span>
  );
});
