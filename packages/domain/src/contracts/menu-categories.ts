// The 23 menu categories of the library, in the order the owner console lists them.
export const MENU_CATEGORIES = [
  { key: 'localCoffee', labelAr: 'قهوة بلدي', labelEn: 'Local coffee' },
  { key: 'hot', labelAr: 'مشروبات قهوة سخنة', labelEn: 'Hot coffee' },
  { key: 'iced', labelAr: 'قهوة مثلجة', labelEn: 'Iced coffee' },
  { key: 'frappe', labelAr: 'فرابيه', labelEn: 'Frappes' },
  { key: 'juice', labelAr: 'عصاير فريش', labelEn: 'Fresh juices' },
  { key: 'oriental', labelAr: 'حلويات شرقي', labelEn: 'Oriental sweets' },
  { key: 'dessert', labelAr: 'حلويات', labelEn: 'Desserts' },
  { key: 'pastry', labelAr: 'مخبوزات', labelEn: 'Pastries' },
  { key: 'snack', labelAr: 'سناكس', labelEn: 'Snacks' },
  { key: 'meal', labelAr: 'ساندويتشات', labelEn: 'Sandwiches' },
  { key: 'tea', labelAr: 'شاي وأعشاب', labelEn: 'Tea and herbs' },
  { key: 'otherHot', labelAr: 'مشروبات سخنة تانية', labelEn: 'Other hot drinks' },
  { key: 'traditional', labelAr: 'مشروبات بلدي', labelEn: 'Traditional drinks' },
  { key: 'smoothie', labelAr: 'سموذي', labelEn: 'Smoothies' },
  { key: 'shake', labelAr: 'ميلك شيك', labelEn: 'Milkshakes' },
  { key: 'mocktail', labelAr: 'موكتيل', labelEn: 'Mocktails' },
  { key: 'icedTea', labelAr: 'آيس تي وماتشا', labelEn: 'Iced tea and matcha' },
  { key: 'packaged', labelAr: 'مشروبات معلبة', labelEn: 'Packaged drinks' },
  { key: 'icecream', labelAr: 'آيس كريم وزبادي', labelEn: 'Ice cream and yogurt' },
  { key: 'egyptianBreakfast', labelAr: 'فطار مصري', labelEn: 'Egyptian breakfast' },
  { key: 'breakfast', labelAr: 'فطار', labelEn: 'Breakfast' },
  { key: 'salad', labelAr: 'سلطات وشوربة', labelEn: 'Salads and soups' },
  { key: 'mains', labelAr: 'أطباق رئيسية', labelEn: 'Mains' },
] as const;

export type MenuCategory = (typeof MENU_CATEGORIES)[number]['key'];

export const MENU_CATEGORY_KEYS: readonly MenuCategory[] = MENU_CATEGORIES.map((c) => c.key);
