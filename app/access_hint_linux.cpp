#include "app/access_hint_linux.h"

namespace wzk {

std::string AccessHint::Update(const FailedSearches& failed, const std::string& deviceText) {
  if (!deviceText.empty()) {
    m_deviceShown = true;
    m_countWhenDeviceShown = failed.count;
    return "";
  }
  if (!failed.denied) return "";
  if (m_deviceShown && failed.count <= m_countWhenDeviceShown) return "";
  return ACCESS_HINT;
}

}  // namespace wzk
