// Appearance generators of form-field widgets: check boxes and radio
// buttons (one stream per state), push buttons (background and a caption
// fitted into the box), and text and choice fields (background, border and
// a Tx marked-content section holding the laid-out value).
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/UString.h"

namespace zel {
namespace PDF {

class Annot;
class Field;
class RefreshContext;

void GenerateCheckAppearance(Annot& widget, RefreshContext& ctx);
void GeneratePushButtonAppearance(Annot& widget, RefreshContext& ctx);
// kind 0 text field, 1 choice field.
void RefreshTextFieldAppearance(const Field& field, RefreshContext& ctx, Int32 kind);

namespace Forms {

struct AppearanceCache;

// While a scope lives, the generators of its thread share one cache of
// what a pass reads again for every field: default appearances parsed by
// their text and the character codes and widths of resource fonts. Only a
// pass that changes no resource dictionary or font while it runs may open
// one; scopes nest, the innermost serving.
class AppearanceCacheScope {
 public:
  AppearanceCacheScope();
  ~AppearanceCacheScope();
  AppearanceCacheScope(const AppearanceCacheScope&) = delete;
  AppearanceCacheScope& operator=(const AppearanceCacheScope&) = delete;

 private:
  AppearanceCache* m_cache;
  AppearanceCache* m_outer;
};

// The first list-box item shown and the end of the shown items (exclusive),
// and the upward move of the list in line heights (0 when none).
struct ListWindow {
  Int32 first = 0;
  Int32 end = 0;
  double shift = 0;
};
ListWindow ComputeListWindow(Int32 count, Int32 first_selected, double avail_h, double lh);

}  // namespace Forms
}  // namespace PDF
}  // namespace zel
