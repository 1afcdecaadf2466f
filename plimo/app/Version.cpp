// The release this program was built as, kept in the executable's bytes (`strings Plimo`), so
// that a user's copy of one release can be told from another's.
[[gnu::used]] extern const char PlimoVersion[] = "Plimo " PLIMO_VERSION;
