#include "PDF/AnnotServices.h"

#include <atomic>
#include <exception>

#include "Common/Exception.h"
#include "PDF/OCG/Context.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

// Leaves appearances as they are and evaluates /OC through the context.
class BuiltinAnnotServices : public iAnnotServices {
 public:
  void RefreshFieldAppearances(PDFDoc&) override {}
  std::optional<bool> EvaluateOptionalContent(OCG::Context& ctx, SDF::Obj* annot) override {
    if (!annot || annot->IsFree() || !annot->IsDict()) return std::nullopt;
    return ctx.Evaluate(annot->FindObj("OC"));
  }
};

BuiltinAnnotServices g_builtin;
std::atomic<iAnnotServices*> g_services{nullptr};

iAnnotServices& Services() {
  iAnnotServices* s = g_services.load();
  return s ? *s : g_builtin;
}

void Report(const char* function, const char* message) {
  Common::OnSoftAssertion("false", __LINE__, __FILE__, function, message);
}

}  // namespace

void SetAnnotServices(iAnnotServices* services) noexcept { g_services.store(services); }

bool HasInstalledAnnotServices() noexcept { return g_services.load() != nullptr; }

void RefreshFieldAppearancesOrThrow(PDFDoc& doc) { Services().RefreshFieldAppearances(doc); }

void IMPL_ZEL_PDFDocRefreshFieldAppearances(PDFDoc& doc) noexcept {
  try {
    Services().RefreshFieldAppearances(doc);
  } catch (const std::exception& e) {
    Report("IMPL_ZEL_PDFDocRefreshFieldAppearances", e.what());
  } catch (...) {
    Report("IMPL_ZEL_PDFDocRefreshFieldAppearances", "unknown failure");
  }
}

std::optional<bool> EvaluateAnnotOptionalContent(OCG::Context& ctx, SDF::Obj* annot) noexcept {
  try {
    return Services().EvaluateOptionalContent(ctx, annot);
  } catch (const std::exception& e) {
    Report("EvaluateAnnotOptionalContent", e.what());
  } catch (...) {
    Report("EvaluateAnnotOptionalContent", "unknown failure");
  }
  return std::nullopt;
}

}  // namespace PDF
}  // namespace zel
