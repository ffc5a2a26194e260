// oneTBB's run-time library, opened by the first parallel pipeline instead
// of being linked: loading it brings the shared C++ runtime, whose symbol
// binding every run would pay, while only large images are drawn in
// parallel. The pipeline templates of oneTBB's headers call the six entry
// points defined below (qualified, so each must match its declaration);
// each passes the call on to the library's own. Their exported names are
// the library's stable binary interface.
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_group.h>
#include <oneapi/tbb/tbb_allocator.h>
#include <oneapi/tbb/version.h>

#include <cstdint>

#include "Common/Exception.h"
#include "Common/LibraryLookup.h"

#define ZEL_TBB_QUOTE2(v) #v
#define ZEL_TBB_QUOTE(v) ZEL_TBB_QUOTE2(v)

// The mangled name of std::size_t: unsigned long on 64-bit targets,
// unsigned int on 32-bit ones.
#if SIZE_MAX == UINT64_MAX
#define ZEL_TBB_SIZE "m"
#else
#define ZEL_TBB_SIZE "j"
#endif

static_assert(__TBB_BINARY_VERSION > 0, "the library's binary version names its file");

namespace zel {
namespace PDF {
namespace {

namespace d1 = tbb::detail::d1;

struct TbbLibrary {
  void (*initialize)(d1::task_group_context&) = nullptr;
  void (*destroy)(d1::task_group_context&) = nullptr;
  void* (*allocate_memory)(std::size_t) = nullptr;
  void (*deallocate_memory)(void*) = nullptr;
  void (*set_end_of_input)(d1::base_filter&) = nullptr;
  void (*parallel_pipeline)(d1::task_group_context&, std::size_t, const d1::filter_node&) = nullptr;
};

const TbbLibrary* LoadTbb() noexcept {
  static TbbLibrary lib;
  Common::LibraryLookup library("libtbb.so." ZEL_TBB_QUOTE(__TBB_BINARY_VERSION));
  library.Get(lib.initialize, "_ZN3tbb6detail2r110initializeERNS0_2d118task_group_contextE");
  library.Get(lib.destroy, "_ZN3tbb6detail2r17destroyERNS0_2d118task_group_contextE");
  library.Get(lib.allocate_memory, "_ZN3tbb6detail2r115allocate_memoryE" ZEL_TBB_SIZE);
  library.Get(lib.deallocate_memory, "_ZN3tbb6detail2r117deallocate_memoryEPv");
  library.Get(lib.set_end_of_input, "_ZN3tbb6detail2r116set_end_of_inputERNS0_2d111base_filterE");
  library.Get(lib.parallel_pipeline,
              "_ZN3tbb6detail2r117parallel_pipelineERNS0_2d118task_group_contextE" ZEL_TBB_SIZE
              "RKNS2_11filter_nodeE");
  return library.Found() ? &lib : nullptr;
}

const TbbLibrary& Tbb() {
  static const TbbLibrary* lib = LoadTbb();
  if (lib == nullptr)
    throw Common::Exception("lib", __LINE__, "PDF/Render/Images/TbbLibrary", "Tbb",
                            "Parallel drawing is not available: the TBB library cannot be loaded",
                            Common::Exception::Code(0));
  return *lib;
}

}  // namespace
}  // namespace PDF
}  // namespace zel

using zel::PDF::Tbb;
namespace d1 = tbb::detail::d1;

void tbb::detail::r1::initialize(d1::task_group_context& context) { Tbb().initialize(context); }
void tbb::detail::r1::destroy(d1::task_group_context& context) { Tbb().destroy(context); }
void* tbb::detail::r1::allocate_memory(std::size_t size) { return Tbb().allocate_memory(size); }
void tbb::detail::r1::deallocate_memory(void* p) { Tbb().deallocate_memory(p); }
void tbb::detail::r1::set_end_of_input(d1::base_filter& filter) { Tbb().set_end_of_input(filter); }
void tbb::detail::r1::parallel_pipeline(d1::task_group_context& context, std::size_t max_tokens,
                                        const d1::filter_node& filters) {
  Tbb().parallel_pipeline(context, max_tokens, filters);
}
