/*
 * Runs the paper searches against a scripted server: a test registers a response for a path, calls
 * a search, then compares the parsed papers, flattened by row(), and often the query string that
 * was received. The response has to be registered before the search. Later tests run the nine
 * searches together, where a list's index identifies its service, and then merge hand-made lists
 * without a server, dropping repeats by DOI or url and stopping at a limit.
 */
#include "services/search/academic_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/test_support.h"
#include "source_fixture.h"

namespace quenlow::services::search {
namespace {

using testing::SourceTest;

std::string optional_text(const std::optional<std::string>& text) {
  return text ? *text : "-";
}

// Every field of a paper on one line; "-" for an absent one.
std::string row(const AcademicPaper& paper) {
  std::string authors;
  // Semicolons keep a name such as "O'Brien, Pat" recognisable as one author, which the comma
  // joining in the snippet cannot show.
  for (const auto& name : paper.authors) authors += (authors.empty() ? "" : ";") + name;
  return paper.title + " | " + paper.url + " | " + authors + " | " + optional_text(paper.year) +
         " | " + optional_text(paper.venue) + " | " +
         (paper.citations ? std::to_string(*paper.citations) : "-") + " | " +
         optional_text(paper.doi) + " | " + paper.source;
}

std::vector<std::string> rows(const Papers& papers) {
  std::vector<std::string> out;
  for (const auto& paper : papers) out.push_back(row(paper));
  return out;
}

using AcademicSources = SourceTest;

TEST_F(AcademicSources, ArxivReadsTheFeedBySubstrings) {
  serve("/arxiv/api/query", "arxiv.xml", "application/atom+xml");
  const Papers papers = search_arxiv(client(), "rust lang");
  // In the second row the missing id leaves an empty url, printed as nothing, while the missing
  // date is an absent year, printed as "-".
  EXPECT_EQ(rows(papers), (std::vector<std::string>{
                              "Ownership & Borrowing:   A Study of Rust | "
                              "http://arxiv.org/abs/2401.00001v1 | Ada Lovelace;O'Brien, Pat | "
                              "2024 | - | - | - | arXiv",
                              "No id, no date |  |  | - | - | - | - | arXiv",
                          }));
  // The abstract keeps its own leading spaces and line breaks, so ". " is followed by two more
  // spaces here.
  EXPECT_EQ(papers[0].snippet,
            "Ada Lovelace, O'Brien, Pat | 2024.   We study ownership.\nSecond line "
            "<b>bold</b>.\n");
  // The space in the query becomes "+", while the "all:" prefix is sent with its colon unescaped.
  EXPECT_EQ(requests_to("/arxiv/api/query")[0].query,
            "search_query=all:rust+lang&start=0&max_results=6");
}

TEST_F(AcademicSources, CrossrefExaminesSixItemsAndLinksDois) {
  serve("/crossref/works", "crossref.json");
  const Papers papers = search_crossref(client(), "rust");
  // Without a URL the link is built from the DOI; with no DOI either, the bare resolver address
  // remains, so url is not empty.
  EXPECT_EQ(rows(papers),
            (std::vector<std::string>{
                "With URL | https://doi.org/10.1000/ABC | Grace Hopper;Knuth | 2021 | Journal of "
                "Tests | - | 10.1000/ABC | CrossRef",
                "DOI only | https://doi.org/10.1000/xyz |  | - | - | - | 10.1000/xyz | CrossRef",
                "Neither | https://doi.org/ |  | - | - | - | - | CrossRef",
            }));
  EXPECT_TRUE(papers[0].snippet.ends_with(". <jats:p>Markup stays</jats:p>"));
  EXPECT_EQ(requests_to("/crossref/works")[0].query,
            "query=rust&rows=6&select=title,DOI,author,container-title,published,URL,abstract");
}

TEST_F(AcademicSources, OpenAlexStripsResolverLinksAndRebuildsAbstracts) {
  serve("/openalex/works", "openalex.json");
  const Papers papers = search_openalex(client(), "rust");
  // The resolver prefix is cut from the DOI and the letter case of the rest is kept. Where nothing
  // follows the prefix, the DOI is absent rather than empty. A citation count of 0 is a value and
  // prints as 0, not "-".
  EXPECT_EQ(rows(papers),
            (std::vector<std::string>{
                "Secure prefix | https://landing.example/1 | Alan Turing;Edsger Dijkstra | 2019 | "
                "Source Venue | 0 | 10.5555/One | OpenAlex",
                "Display name used | https://openalex.org/W2 |  | - | Host Venue | - | 10.1/two | "
                "OpenAlex",
                "Only the prefix | https://openalex.org/W3 |  | - | - | - | - | OpenAlex",
                "No links at all |  |  | - | - | - | - | OpenAlex",
            }));
  EXPECT_EQ(papers[0].snippet,
            "Alan Turing, Edsger Dijkstra | Source Venue | 2019 | cited:0 | doi:10.5555/One. "
            "Hello world again");
  EXPECT_EQ(papers[1].snippet, "Host Venue | doi:10.1/two. ");
  EXPECT_EQ(requests_to("/openalex/works")[0].query, "search=rust&per-page=6");
}

TEST_F(AcademicSources, SemanticScholarDropsAnEmptyVenueAndAStringYear) {
  serve("/semantic-scholar/graph/v1/paper/search", "semantic_scholar.json");
  const Papers papers = search_semantic_scholar(client(), "rust");
  // The trailing semicolon in "A;" shows a second author whose name is empty; it is kept and
  // leaves "A, " at the start of the snippet below.
  EXPECT_EQ(rows(papers), (std::vector<std::string>{
                              "Graph paper | https://www.semanticscholar.org/paper/p1 | A; | "
                              "2022 | - | 12 | 10.2/s2 | SemanticScholar",
                              "String year |  |  | - | - | - | - | SemanticScholar",
                          }));
  EXPECT_EQ(papers[0].snippet, "A,  | 2022 | cited:12 | doi:10.2/s2. ");
  EXPECT_EQ(requests_to("/semantic-scholar/graph/v1/paper/search")[0].query,
            "query=rust&limit=6&fields=title,abstract,year,authors,citationCount,venue,"
            "externalIds,url");
}

TEST_F(AcademicSources, PubmedSummarisesTheIdsInTheirOrder) {
  serve("/eutils/entrez/eutils/esearch.fcgi", "pubmed_search.json");
  serve("/eutils/entrez/eutils/esummary.fcgi", "pubmed_summary.json");
  // The order is that of the search's id list, 333 before 111, not numeric order. The third id,
  // 222, is requested but gives no paper.
  EXPECT_EQ(rows(search_pubmed(client(), "rust")),
            (std::vector<std::string>{
                "Listed first | https://pubmed.ncbi.nlm.nih.gov/333/ |  | 2019 | Cell | - | - | "
                "PubMed",
                "First by id | https://pubmed.ncbi.nlm.nih.gov/111/ | Smith J;Doe A | 2020 | "
                "Nature | - | - | PubMed",
            }));
  EXPECT_EQ(requests_to("/eutils/entrez/eutils/esearch.fcgi")[0].query,
            "db=pubmed&term=rust&retmax=6&retmode=json");
  EXPECT_EQ(requests_to("/eutils/entrez/eutils/esummary.fcgi")[0].query,
            "db=pubmed&id=333,111,222&retmode=json");
}

TEST_F(AcademicSources, PubmedWithoutIdsSendsOneRequest) {
  serve("/eutils/entrez/eutils/esearch.fcgi", "pubmed_empty.json");
  EXPECT_TRUE(search_pubmed(client(), "rust").empty());
  // The one request is the id search; with no ids the summary step is skipped.
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(AcademicSources, PubmedIdsCannotAddKeysToTheSummaryRequest) {
  server_.add("GET", "/eutils/entrez/eutils/esearch.fcgi",
              fakes::ScriptedResponse::json(200, R"({"esearchresult":{"idlist":["1&db=x"]}})"));
  serve("/eutils/entrez/eutils/esummary.fcgi", "pubmed_summary.json");
  search_pubmed(client(), "rust");
  // Reserved characters in an id are percent-encoded, & as %26 and = as %3D, so the id stays one
  // value and no second db key forms.
  EXPECT_EQ(requests_to("/eutils/entrez/eutils/esummary.fcgi")[0].query,
            "db=pubmed&id=1%26db%3Dx&retmode=json");
}

TEST_F(AcademicSources, EuropePmcSplitsTheAuthorStringAndDefaultsTheSource) {
  serve("/europepmc/europepmc/webservices/rest/search", "europepmc.json");
  // The author text is split into names, and a record without a source gets MED in its link.
  EXPECT_EQ(rows(search_europepmc(client(), "rust")),
            (std::vector<std::string>{
                "Europe paper | https://europepmc.org/article/PMC/12345 | Smith J;Doe A;Roe B | "
                "2020 | J Eur | 4 | 10.3/e | EuropePMC",
                "No source | https://europepmc.org/article/MED/999 |  | - | - | - | - | EuropePMC",
            }));
  EXPECT_EQ(requests_to("/europepmc/europepmc/webservices/rest/search")[0].query,
            "query=rust&resultType=core&pageSize=6&format=json");
}

TEST_F(AcademicSources, DblpReadsAuthorsAsListsOrOneString) {
  serve("/dblp/search/publ/api", "dblp.json");
  // The last row comes from an author given as one string, which still gives a list with one name.
  EXPECT_EQ(rows(search_dblp(client(), "rust")),
            (std::vector<std::string>{
                "Many authors | https://dblp.org/rec/1 | Author One;Author Two | 2020 | ICSE | - "
                "| 10.4/d | DBLP",
                "Single object |  |  | - | - | - | - | DBLP",
                "Single string |  | Plain Name | - | - | - | - | DBLP",
            }));
  EXPECT_EQ(requests_to("/dblp/search/publ/api")[0].query, "q=rust&h=6&format=json");
}

TEST_F(AcademicSources, DoajPutsTheQueryInThePath) {
  // The query is a path segment here, so the served path must contain the word searched for, and
  // only the page size is left in the query string.
  serve("/doaj/api/search/articles/rust", "doaj.json");
  EXPECT_EQ(rows(search_doaj(client(), "rust")),
            (std::vector<std::string>{
                "Open article | https://open.example/a | Open Author | 2022 | Open Journal | - | "
                "- | DOAJ",
                "No link | https://doaj.org/article/def456 |  | - | - | - | - | DOAJ",
            }));
  EXPECT_EQ(requests_to("/doaj/api/search/articles/rust")[0].query, "pageSize=6");
}

TEST_F(AcademicSources, ZenodoFallsBackToTheRecordPage) {
  serve("/zenodo/api/records", "zenodo.json");
  const Papers papers = search_zenodo(client(), "rust");
  // The records differ in where their link comes from, and a link ending in /self is kept with
  // that ending.
  EXPECT_EQ(rows(papers),
            (std::vector<std::string>{
                "Numeric id | https://zenodo.org/records/ | Zed, A | 2023 | - | - | "
                "10.5281/zenodo.42 | Zenodo",
                "Record link | https://zenodo.org/records/43 |  | - | - | - | - | Zenodo",
                "Self link | https://zenodo.org/records/44/self |  | - | - | - | - | Zenodo",
                "String id | https://zenodo.org/records/45 |  | - | - | - | - | Zenodo",
            }));
  EXPECT_EQ(papers[0].snippet, "Zed, A | 2023 | doi:10.5281/zenodo.42. <p>Markup</p>");
  EXPECT_EQ(requests_to("/zenodo/api/records")[0].query, "q=rust&size=6&type=publication");
}

TEST_F(AcademicSources, TheJointSearchKeepsEachListAtItsPlace) {
  serve_all();
  const AcademicLists lists = search_academic_sources("rust", options());
  const std::vector<std::size_t> sizes = {lists[0].size(), lists[1].size(), lists[2].size(),
                                          lists[3].size(), lists[4].size(), lists[5].size(),
                                          lists[6].size(), lists[7].size(), lists[8].size()};
  // Sizes equal the row counts in the single-service tests above. Several services share a size,
  // so the source labels checked next tell their lists apart.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 3, 4, 2, 2, 2, 3, 2, 4}));
  const char* labels[] = {"arXiv",     "CrossRef", "OpenAlex", "SemanticScholar", "PubMed",
                          "EuropePMC", "DBLP",     "DOAJ",     "Zenodo"};
  for (std::size_t i = 0; i < kAcademicSources; ++i) EXPECT_EQ(lists[i][0].source, labels[i]);
}

TEST_F(AcademicSources, AllServicesDownGiveNineEmptyLists) {
  // Installed before the search so that lines logged during it are captured; refused connections
  // must give empty lists and stay silent.
  db::testing::LogCapture logs({"quenlow::services::search"});
  const AcademicLists lists = search_academic_sources(
      "rust", {.endpoints = Endpoints::on_origin(testing::refused_origin())});
  for (const Papers& list : lists) EXPECT_TRUE(list.empty());
  EXPECT_TRUE(logs.lines().empty());
}

AcademicPaper paper(std::string title, std::string url, std::optional<std::string> doi,
                    std::string source = "S") {
  // Year, authors, venue, citations and abstract stay absent or empty, so the merge tests turn on
  // title, url, DOI and list position.
  return AcademicPaper::make(std::move(title), std::move(url), std::move(source), std::nullopt, {},
                             std::nullopt, std::move(doi), std::nullopt, std::nullopt);
}

TEST(MergePapers, KeepsAPaperOncePerDoiOrUrl) {
  AcademicLists lists;
  lists[0] = {paper("A", "u1", "10.1/ABC", "arXiv"), paper("no url", "", "10.9/x"),
              paper("C", "u3", std::nullopt)};
  lists[1] = {paper("B", "u2", "10.1/abc", "CrossRef"), paper("", "u9", "10.8/y"),
              paper("D", "u3", "10.2/d")};
  lists[2] = {paper("E", "u5", "10.9/X"), paper("F", "u6", "10.8/Y"),
              paper("G", "u3", std::nullopt)};
  std::string titles;
  // Papers are taken in rounds: the first of each list, then the second, then the third. Round one
  // keeps A and E and drops B, round two keeps F, and round three keeps C and D and drops G.
  for (const auto& kept : merge_papers(lists, 100)) titles += kept.title;
  // B repeats A's DOI in another case; the papers without title or url block nothing (F); G
  // repeats C's url; D shares that url but has a DOI.
  EXPECT_EQ(titles, "AEFCD");
}

TEST(MergePapers, StopsAtTheLimitAndAZeroLimitTakesOne) {
  AcademicLists lists;
  lists[0] = {paper("A", "u1", std::nullopt), paper("C", "u3", std::nullopt)};
  lists[4] = {paper("B", "u2", std::nullopt)};
  // Even a limit of 0 gives one paper when one is available; the empty lists at the end give none.
  EXPECT_EQ(merge_papers(lists, 0).size(), 1u);
  EXPECT_EQ(merge_papers(lists, 1)[0].title, "A");
  // B is the first paper of list 4 and so comes before C, the second of list 0.
  EXPECT_EQ(merge_papers(lists, 2)[1].title, "B");
  EXPECT_EQ(merge_papers(lists, 10).size(), 3u);
  EXPECT_TRUE(merge_papers(AcademicLists{}, 10).empty());
}

}  // namespace
}  // namespace quenlow::services::search
