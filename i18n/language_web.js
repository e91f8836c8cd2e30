// The page's language for the program (language_web.cpp): what page.js chose
// from navigator.languages and said on the page's <html lang>, read on the
// page's main thread whichever thread asks.
mergeInto(LibraryManager.library, {
  wzk_page_language__proxy: 'sync',
  wzk_page_language__sig: 'vii',
  wzk_page_language: function(buffer, size) {
    stringToUTF8(document.documentElement.lang || '', buffer, size);
  },
});
