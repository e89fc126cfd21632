// Customize mode and the widget library: page flags that every draw of the dashboard follows, held
// apart so the widget frame and the widget settings both read them.

/** Customize mode and the library: page flags that every draw follows. */
export const editState = {
  editing: false,
  libraryOpen: false,
  librarySearch: '',
};
