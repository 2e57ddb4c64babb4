// Favourites import from older versions. There are no older favourites to convert on this
// platform, so the call returns at once and the caller reads favoriten.dat as usual.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int ConvertFavoriteData() { return 0; }
