/** The product's name as the interface shows it; the brand mark is its first letter. */
export const PRODUCT_NAME = "Zideve AI";
export const BRAND_INITIAL = PRODUCT_NAME.charAt(0);
