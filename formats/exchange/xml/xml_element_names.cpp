#include "formats/exchange/xml/xml_element_names.h"

#include "formats/exchange/exchange_fields.h"

XmlSpace SpaceOf(std::string_view uri, std::string_view main_uri) {
  if (uri == main_uri) return XmlSpace::kMain;
  if (uri == kPoiconvNamespace) return XmlSpace::kPoiconv;
  // The address extension, and the waypoint extension that has the same address.
  if (uri == "http://www.garmin.com/xmlschemas/GpxExtensions/v3" ||
      uri == "http://www.garmin.com/xmlschemas/WaypointExtension/v1") {
    return XmlSpace::kGarmin;
  }
  if (uri == "http://www.google.com/kml/ext/2.2") return XmlSpace::kGoogle;
  return XmlSpace::kOther;
}
