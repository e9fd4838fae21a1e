#include "formats/crs_transform.h"

#include <proj.h>

#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "io/shared_library.h"
#include "record/ascii_text.h"

namespace {

// PROJ's functions, found in the library the first time a transform is made.
struct LibProj {
  decltype(&proj_context_create) ContextCreate;
  decltype(&proj_context_destroy) ContextDestroy;
  decltype(&proj_context_set_enable_network) ContextSetEnableNetwork;
  decltype(&proj_log_func) LogFunc;
  decltype(&proj_context_errno) ContextErrno;
  decltype(&proj_context_errno_string) ContextErrnoString;
  decltype(&proj_create) Create;
  decltype(&proj_create_crs_to_crs_from_pj) CreateCrsToCrsFromPj;
  decltype(&proj_normalize_for_visualization) NormalizeForVisualization;
  decltype(&proj_is_crs) IsCrs;
  decltype(&proj_get_type) GetType;
  decltype(&proj_get_name) GetName;
  decltype(&proj_get_id_auth_name) GetIdAuthName;
  decltype(&proj_get_id_code) GetIdCode;
  decltype(&proj_get_source_crs) GetSourceCrs;
  decltype(&proj_crs_get_sub_crs) CrsGetSubCrs;
  decltype(&proj_trans) Trans;
  decltype(&proj_errno) Errno;
  decltype(&proj_errno_reset) ErrnoReset;
  decltype(&proj_errno_string) ErrnoString;
  decltype(&proj_destroy) Destroy;
  std::string error;  // why the library cannot be used; empty when it can
};

const LibProj& Library() {
  static const LibProj functions = [] {
    static SharedLibrary library(POICONV_LIBPROJ_SONAME);
    LibProj found;
    library.Find(found.ContextCreate, "proj_context_create");
    library.Find(found.ContextDestroy, "proj_context_destroy");
    library.Find(found.ContextSetEnableNetwork, "proj_context_set_enable_network");
    library.Find(found.LogFunc, "proj_log_func");
    library.Find(found.ContextErrno, "proj_context_errno");
    library.Find(found.ContextErrnoString, "proj_context_errno_string");
    library.Find(found.Create, "proj_create");
    library.Find(found.CreateCrsToCrsFromPj, "proj_create_crs_to_crs_from_pj");
    library.Find(found.NormalizeForVisualization, "proj_normalize_for_visualization");
    library.Find(found.IsCrs, "proj_is_crs");
    library.Find(found.GetType, "proj_get_type");
    library.Find(found.GetName, "proj_get_name");
    library.Find(found.GetIdAuthName, "proj_get_id_auth_name");
    library.Find(found.GetIdCode, "proj_get_id_code");
    library.Find(found.GetSourceCrs, "proj_get_source_crs");
    library.Find(found.CrsGetSubCrs, "proj_crs_get_sub_crs");
    library.Find(found.Trans, "proj_trans");
    library.Find(found.Errno, "proj_errno");
    library.Find(found.ErrnoReset, "proj_errno_reset");
    library.Find(found.ErrnoString, "proj_errno_string");
    library.Find(found.Destroy, "proj_destroy");
    found.error = library.Error();
    return found;
  }();
  return functions;
}

// The record keeps WGS 84 longitude and latitude in degrees.
constexpr const char* kDegreesCrs = "EPSG:4326";

// About a millimetre in the CRS's units.
constexpr CoordinateDigits kDegreeDigits = {12, 9};
constexpr CoordinateDigits kMetreDigits = {15, 3};

struct DestroyPj {
  void operator()(PJ* pj) const { Library().Destroy(pj); }
};
using PjPointer = std::unique_ptr<PJ, DestroyPj>;

struct DestroyContext {
  void operator()(PJ_CONTEXT* context) const { Library().ContextDestroy(context); }
};

// PROJ's log goes here instead of standard error: its last error says more
// than the error code does ("crs not found").
void KeepLastError(void* last, int level, const char* message) {
  if (level != PJ_LOG_ERROR || message == nullptr) return;
  std::string_view text = message;
  // Without the name of PROJ's function: "proj_create: crs not found".
  if (text.starts_with("proj_") && text.find(": ") != std::string_view::npos) {
    text.remove_prefix(text.find(": ") + 2);
  }
  *static_cast<std::string*>(last) = text;
}

// PROJ takes a word as the nearest name it knows ("foo" is Amersfoort): a
// name is taken only as it is spelt, codes, PROJ strings and WKT as they are.
std::optional<std::string> NearestNameError(const std::string& crs, const PJ* found) {
  if (crs.find_first_of(":+=[{") != std::string::npos) return std::nullopt;
  const char* name = Library().GetName(found);
  if (name == nullptr || EqualIgnoringAsciiCase(name, crs)) return std::nullopt;
  std::string error = "names no coordinate system; the nearest name PROJ knows is '";
  error += name;
  error += "'";
  const char* authority = Library().GetIdAuthName(found, 0);
  const char* code = Library().GetIdCode(found, 0);
  if (authority != nullptr && code != nullptr)
    error += std::string(" (") + authority + ":" + code + ")";
  return error;
}

// A PROJ string names an operation unless it says it is a CRS, which it then is meant as.
std::string AsCrsText(const std::string& crs) {
  const bool proj_string = crs.starts_with('+') || crs.starts_with("proj=");
  if (!proj_string || crs.find("type=crs") != std::string::npos) return crs;
  return crs + " +type=crs";
}

// The CRS that says where points lie: a bound CRS's own, a compound CRS's horizontal part.
PjPointer HorizontalCrs(PJ_CONTEXT* context, PjPointer crs) {
  for (;;) {
    const PJ_TYPE type = Library().GetType(crs.get());
    if (type == PJ_TYPE_BOUND_CRS) {
      crs.reset(Library().GetSourceCrs(context, crs.get()));
    } else if (type == PJ_TYPE_COMPOUND_CRS) {
      crs.reset(Library().CrsGetSubCrs(context, crs.get(), 0));
    } else {
      return crs;
    }
    if (!crs) return crs;
  }
}

}  // namespace

struct CrsTransform::Objects {
  std::string last_error;  // before the context, which logs into it until destroyed
  std::unique_ptr<PJ_CONTEXT, DestroyContext> context;
  PjPointer operation;
  bool angular = false;

  // The context's last error, in PROJ's words.
  std::string Error() const {
    if (!last_error.empty()) return last_error;
    const int code = Library().ContextErrno(context.get());
    return code == 0 ? "PROJ gives no reason" : Library().ContextErrnoString(context.get(), code);
  }
};

CrsTransform::CrsTransform(std::unique_ptr<Objects> objects) : objects_(std::move(objects)) {}

CrsTransform::~CrsTransform() = default;

std::unique_ptr<CrsTransform> CrsTransform::Create(const std::string& crs, Direction direction,
                                                   std::string& error) {
  if (!Library().error.empty()) {
    error = "no coordinate system can be used: " + Library().error;
    return nullptr;
  }
  auto proj = std::make_unique<Objects>();
  proj->context.reset(Library().ContextCreate());
  Library().LogFunc(proj->context.get(), &proj->last_error, KeepLastError);
  // A transform never reaches the network for a grid: the installed grids or none.
  Library().ContextSetEnableNetwork(proj->context.get(), 0);
  PJ_CONTEXT* context = proj->context.get();

  const std::string text = AsCrsText(crs);
  PjPointer given(Library().Create(context, text.c_str()));
  if (!given || !Library().IsCrs(given.get())) {
    error = crs + ": " + (given ? "not a coordinate reference system" : proj->Error());
    return nullptr;
  }
  if (std::optional<std::string> nearest = NearestNameError(crs, given.get())) {
    error = crs + ": " + *nearest;
    return nullptr;
  }
  const PjPointer horizontal =
      HorizontalCrs(context, PjPointer(Library().Create(context, text.c_str())));
  const PJ_TYPE type = horizontal ? Library().GetType(horizontal.get()) : PJ_TYPE_UNKNOWN;
  proj->angular = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
  if (!proj->angular && type != PJ_TYPE_PROJECTED_CRS) {
    error = crs + ": places no points on a map; use a geographic or projected coordinate system";
    return nullptr;
  }
  PjPointer degrees(Library().Create(context, kDegreesCrs));
  const bool to_degrees = direction == Direction::to_degrees;
  PjPointer operation(
      Library().CreateCrsToCrsFromPj(context, to_degrees ? given.get() : degrees.get(),
                                     to_degrees ? degrees.get() : given.get(), nullptr, nullptr));
  if (operation) {
    proj->operation.reset(Library().NormalizeForVisualization(context, operation.get()));
  }
  if (!proj->operation) {
    error = crs + ": " + proj->Error();
    return nullptr;
  }
  auto transform = std::unique_ptr<CrsTransform>(new CrsTransform(std::move(proj)));
  transform->to_degrees_ = to_degrees;
  return transform;
}

bool CrsTransform::Transform(TPoiRecord& record) {
  const bool second_is_first = record.X2 == record.X && record.Y2 == record.Y;
  double x = record.X;
  double y = record.Y;
  double x2 = record.X2;
  double y2 = record.Y2;
  if (!TransformPair(x, y)) return false;
  if (second_is_first) {
    x2 = x;
    y2 = y;
  } else if (!TransformPair(x2, y2)) {
    reason_ = "X2, Y2: " + reason_;
    return false;
  }
  record.X = x;
  record.Y = y;
  record.X2 = x2;
  record.Y2 = y2;
  return true;
}

bool CrsTransform::TransformPair(double& x, double& y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    reason_ = "the coordinates are not finite";
    return false;
  }
  PJ* operation = objects_->operation.get();
  // No time is given, as cs2cs gives none.
  const PJ_COORD result = Library().Trans(operation, PJ_FWD, PJ_COORD{{x, y, 0, HUGE_VAL}});
  const int code = Library().Errno(operation);
  if (code != 0 || !std::isfinite(result.xy.x) || !std::isfinite(result.xy.y)) {
    reason_ = code != 0 ? Library().ErrnoString(code) : "PROJ gives no finite coordinates";
    Library().ErrnoReset(operation);
    return false;
  }
  // Degrees out of their range are no place, whatever the CRS let through.
  if (to_degrees_ && (std::fabs(result.xy.x) > 180 || std::fabs(result.xy.y) > 90)) {
    reason_ = "the result lies outside -180..180, -90..90 degrees";
    return false;
  }
  x = result.xy.x;
  y = result.xy.y;
  return true;
}

CoordinateDigits CrsTransform::Digits() const {
  return objects_->angular ? kDegreeDigits : kMetreDigits;
}
