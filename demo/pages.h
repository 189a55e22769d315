#pragma once

#include <string>

// The demo site's pages, in the look of the product's own pages.
namespace demo {

// Shows the user agent and whether the client's token is in it.
std::string home_page(bool force_update);
// Links of each kind the client treats differently, and a print button.
std::string links_page(const std::string& other_site_url);
// The page of the "other site" that external links lead to.
std::string other_site_page();

}  // namespace demo
