#include "authoring/command.h"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>

#include "authoring/merge_output.h"
#include "authoring/option_values.h"
#include "authoring/pdf_convert.h"
#include "authoring/pdf_output.h"
#include "authoring/progress_line.h"
#include "authoring/register_command.h"
#include "authoring/reports.h"
#include "authoring/word_mode_reports.h"
#include "corvane/language.h"
#include "corvane/merge_job.h"
#include "corvane/template_tools.h"
#include "corvane/version.h"
#include "engine/m_outil_fichiers.h"
#include "platform/env.h"
#include "platform/file_kind.h"
#include "platform/word/atomic_file.h"
#include "platform/xml/xml_dom.h"

namespace corvane::authoring {

namespace {

class UsageError {
 public:
  explicit UsageError(std::string reason) : reason(std::move(reason)) {}
  std::string reason;
};

struct Invocation {
  std::string command;
  std::vector<std::string> operands;
  std::set<std::string> flags;
  std::map<std::string, std::string> values;                   // the last value of each option
  std::map<std::string, std::vector<std::string>> all_values;  // every value, in order
};

struct CommandSpec {
  size_t operands;
  const char* operand_names;
  std::set<std::string> flags;
  std::set<std::string> valued;
};

const std::map<std::string, CommandSpec>& Commands() {
  static const std::map<std::string, CommandSpec> commands{
      {"merge",
       {2,
        "DATA TEMPLATE",
        {"--no-save-auto", "--display-empty-fields", "--sync", "--pdf", "--strict", "--quiet",
         "--combine", "--json"},
        {"--output-name", "--lang", "--records", "--jobs", "--max-data-size", "--mode",
         "--output-dir", "--format", "--name-from"}}},
      {"check",
       {2,
        "DATA TEMPLATE",
        {"--display-empty-fields", "--json", "--strict"},
        {"--output-name", "--lang", "--max-data-size", "--mode"}}},
      {"fields", {1, "TEMPLATE", {"--json"}, {}}},
      {"paths", {1, "DATA", {"--json"}, {"--max-data-size", "--csv"}}},
      {"annotate",
       {2,
        "TEMPLATE DATA",
        {"--in-place", "--json"},
        {"-o", "--output", "--path", "--max-data-size"}}},
      {"register", {0, "no arguments", {}, {"--library"}}},
      {"unregister", {0, "no arguments", {}, {"--library"}}},
  };
  return commands;
}

Invocation Parse(const std::vector<std::string>& args) {
  Invocation inv;
  if (args.empty()) throw UsageError("no command given");
  inv.command = args[0];
  auto command_def = Commands().find(inv.command);
  if (command_def == Commands().end()) {
    throw UsageError(
        "'" + inv.command +
        "' is not a command (merge, check, fields, paths, annotate, register, unregister)");
  }
  bool options_end = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      inv.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      inv.flags.insert("--help");
      return inv;
    }
    size_t eq = arg.find('=');
    std::string name = arg.substr(0, eq);
    if (command_def->second.valued.count(name)) {
      if (eq != std::string::npos) {
        inv.values[name] = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        inv.values[name] = args[++i];
      } else {
        throw UsageError("option " + name + " needs a value");
      }
      inv.all_values[name].push_back(inv.values[name]);
    } else if (command_def->second.flags.count(arg)) {
      inv.flags.insert(arg);
    } else {
      throw UsageError("unknown option " + arg + " for '" + inv.command + "'");
    }
  }
  if (inv.operands.size() != command_def->second.operands) {
    throw UsageError("'" + inv.command + "' takes " + command_def->second.operand_names + ", got " +
                     std::to_string(inv.operands.size()) +
                     (inv.operands.size() == 1 ? " argument" : " arguments"));
  }
  return inv;
}

void ApplyLanguage(const Invocation& inv) {
  auto lang = inv.values.find("--lang");
  if (lang == inv.values.end()) return;
  std::optional<LanguageId> id = LanguageIdFromTag(lang->second);
  if (!id)
    throw UsageError("unknown language tag '" + lang->second + "' (try en-US, de-CH, fr-CH)");
  SetThreadLanguage(*id);
}

MergeMode ModeOf(const Invocation& inv) {
  auto mode = inv.values.find("--mode");
  if (mode == inv.values.end() || mode->second == "classic") return MergeMode::kClassic;
  if (mode->second == "word") return MergeMode::kWord;
  throw UsageError("--mode takes classic or word, not '" + mode->second + "'");
}

void RequireTemplate(const std::string& path) {
  // The run itself ends without a word when the template is missing; a command
  // line user is better told.
  if (!mOutilFichiers::FileExists(Env::Default(), path)) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat st;
    if (!name.empty() && name[0] == '.' && path.find('\0') == std::string::npos &&
        stat(path.c_str(), &st) == 0) {
      throw UsageError("the template '" + path +
                       "' is a hidden file (its name starts with \".\"), and the merge does "
                       "not see hidden files; rename it");
    }
    std::string kind = NonRegularFileKind(path);
    if (!kind.empty()) {
      throw UsageError("the template '" + path + "' is " + kind + ", not a regular file");
    }
    throw UsageError("no template file '" + path + "'");
  }
}

uint64_t MaxDataSize(const Invocation& inv) {
  auto size = inv.values.find("--max-data-size");
  if (size == inv.values.end()) return xml::kDefaultMaxDataSize;
  std::optional<uint64_t> bytes = ParseDataSize(size->second);
  if (!bytes) {
    throw UsageError(
        "--max-data-size takes a size in bytes, or with K, M or G after it (1024, "
        "1024^2, 1024^3 bytes), not '" +
        size->second + "'");
  }
  return *bytes;
}

// --strict: the losses that merge warns about, found by check's dry run before
// anything is written. Writes them to `err` and returns false when there are any.
bool StrictCheck(const MergeOptions& merge, MergeOutput& output) {
  CheckOptions options;
  options.data_path = merge.data_path;
  options.template_path = merge.template_path;
  options.output_name = merge.output_name;
  options.display_empty_fields = merge.display_empty_fields;
  options.max_data_size = merge.max_data_size;
  options.strict = true;
  int32_t losses = 0;
  if (merge.mode == MergeMode::kWord) {
    // Word mode loses no field to other records: what is lost is a record's
    // own empty field, and what the merge cannot do as the template asks.
    WordModeCheckReport report = CheckWordMode(options);
    for (const WordModeRecordCheck& record : report.records) {
      for (const WordModeRecordCheck::Lack& lack : record.lacking) {
        output.StrictProblem("record " + std::to_string(record.record) + ", " + lack.story +
                             ": the field {" + lack.code + "} would be empty: the record has no " +
                             lack.name +
                             (lack.path.empty() ? std::string() : " under <" + lack.path + ">"));
        ++losses;
      }
      for (const std::string& text : record.errors) {
        output.StrictProblem("record " + std::to_string(record.record) + ": " + text);
        ++losses;
      }
      for (const std::string& text : record.warnings) {
        output.StrictProblem("record " + std::to_string(record.record) + ": " + text);
        ++losses;
      }
    }
    for (const std::string& text : report.general) {
      output.StrictProblem(text);
      ++losses;
    }
    if (losses == 0) return true;
    output.StrictRefusal(
        "nothing was written; run corvane check --mode word with the same data and template "
        "for the reasons");
    return false;
  }
  CheckReport report = CheckMerge(options);
  for (size_t i = 0; i < report.findings.size(); ++i) {
    const FieldFinding& finding = report.findings[i];
    if (finding.status != FieldFinding::Status::kRemoved &&
        finding.status != FieldFinding::Status::kPartlyFilled &&
        finding.status != FieldFinding::Status::kNotFilled) {
      continue;
    }
    const TemplateField& field = report.fields.fields[i];
    output.StrictProblem("field " + std::to_string(i + 1) + " (" +
                         FieldCode(field.name, field.path) + "): " + finding.summary);
    ++losses;
  }
  if (report.data.records == 0) {
    output.StrictProblem("the data has no records, so no document would be made");
    ++losses;
  }
  if (losses == 0) return true;
  output.StrictRefusal(
      "nothing was written; run corvane check with the same data and template for the "
      "reasons");
  return false;
}

// The options that choose where and how the documents are written and what is
// shown of the run.
void ApplyOutputOptions(const Invocation& inv, MergeOptions* request, MergeOutputOptions* shown) {
  auto dir = inv.values.find("--output-dir");
  const std::string& name = request->output_name;
  if (!name.empty() && name[0] == '/') {
    throw UsageError("--output-name takes a name, not the absolute path '" + name +
                     "'; give the folder with --output-dir");
  }
  if (dir != inv.values.end()) {
    if (dir->second.empty()) throw UsageError("option --output-dir needs a folder");
    if (name.find('/') != std::string::npos) {
      throw UsageError(
          "--output-name names the files in the --output-dir folder and cannot "
          "hold a folder ('" +
          name + "'); put the folder in --output-dir");
    }
    request->output_folder = dir->second.back() == '/' ? dir->second : dir->second + "/";
    request->make_output_folder = true;
  }
  auto format = inv.values.find("--format");
  if (format != inv.values.end()) {
    if (format->second == "docx") {
      request->format = MergeOptions::Format::kDocx;
    } else if (format->second != "doc") {
      throw UsageError("--format takes doc or docx, not '" + format->second + "'");
    }
  }
  auto name_from = inv.values.find("--name-from");
  if (name_from != inv.values.end()) {
    if (!IsNamePath(name_from->second)) {
      throw UsageError(
          "--name-from takes the path of a node of the record, such as "
          "Invoice/@number or Invoice/Customer/Name, not '" +
          name_from->second + "'");
    }
    request->name_from = name_from->second;
  }
  request->combine = inv.flags.count("--combine") > 0;
  shown->json = inv.flags.count("--json") > 0;
  shown->pdf = inv.flags.count("--pdf") > 0;
  shown->warn = request->warn = !inv.flags.count("--quiet");
  if (!request->save) {
    for (const char* option : {"--pdf", "--combine", "--output-dir", "--name-from"}) {
      if (inv.flags.count(option) || inv.values.count(option)) {
        throw UsageError(std::string(option) + " is about saved documents: drop --no-save-auto");
      }
    }
  }
  if (request->combine && !request->name_from.empty()) {
    throw UsageError(
        "--name-from names each record's document; --combine makes one document "
        "(name it with --output-name)");
  }
}

int Merge(const Invocation& inv, std::ostream& out, std::ostream& err, bool terminal) {
  ApplyLanguage(inv);
  RequireTemplate(inv.operands[1]);
  MergeOptions request;
  request.max_data_size = MaxDataSize(inv);
  request.data_path = inv.operands[0];
  request.template_path = inv.operands[1];
  auto name = inv.values.find("--output-name");
  if (name != inv.values.end()) request.output_name = name->second;
  request.save = !inv.flags.count("--no-save-auto");
  request.display_empty_fields = inv.flags.count("--display-empty-fields") > 0;
  request.sync = inv.flags.count("--sync") > 0;
  request.mode = ModeOf(inv);
  auto records = inv.values.find("--records");
  if (records != inv.values.end()) {
    std::optional<RecordSpan> span = ParseRecords(records->second);
    if (!span) {
      throw UsageError("--records takes FROM-TO, N or FROM- (record numbers from 1), not '" +
                       records->second + "'");
    }
    request.first_record = span->first;
    request.last_record = span->last;
  }
  auto jobs = inv.values.find("--jobs");
  if (jobs != inv.values.end()) {
    std::optional<int> n = ParseJobs(jobs->second);
    if (!n) {
      throw UsageError("--jobs takes a number of threads from 0 (one per core) to " +
                       std::to_string(kMaxJobs) + ", not '" + jobs->second + "'");
    }
    request.threads = *n;
  }
  MergeOutputOptions shown;
  ApplyOutputOptions(inv, &request, &shown);
  shown.terminal = terminal;
  shown.pdf_processes = PdfConverter::ProcessesFor(request.threads);
  shown.inputs = {request.data_path, request.template_path};
  MergeOutput output(out, err, shown);
  if (inv.flags.count("--strict") && !StrictCheck(request, output)) {
    if (shown.json) output.Finish(MergeResult());
    return kExitReported;
  }
  MergeResult result = MergeJob(request).Run(&output);
  const bool pdfs_made = output.Finish(result);
  if (shown.json && result.inputs_failed) return kExitNotLoaded;
  return result.errors == 0 && pdfs_made ? kExitOk : kExitReported;
}

int Fields(const Invocation& inv, std::ostream& out) {
  RequireTemplate(inv.operands[0]);
  TemplateInventory inventory = TemplateFields(inv.operands[0]);
  int32_t problems =
      inv.flags.count("--json") ? PrintFieldsJson(out, inventory) : PrintFields(out, inventory);
  return problems == 0 ? kExitOk : kExitReported;
}

int Paths(const Invocation& inv, std::ostream& out) {
  auto csv = inv.values.find("--csv");
  if (csv != inv.values.end() && csv->second.empty()) throw UsageError("option --csv needs a file");
  DataInventory data = DataPaths(inv.operands[0], MaxDataSize(inv));
  bool json = inv.flags.count("--json") > 0;
  if (json) {
    PrintPathsJson(out, data);
  } else {
    PrintPaths(out, data);
  }
  if (csv != inv.values.end()) {
    if (SameFile(csv->second, inv.operands[0])) {
      throw UsageError("--csv " + csv->second + " is the data file itself");
    }
    std::string line = FieldCodesCsv(data);
    word::zip::Piece piece{line.data(), line.size()};
    word::zip::AtomicFileWriter(nullptr).Write(csv->second, &piece, 1);
    if (!json) out << "\nWrote the field codes as the columns of " << csv->second << ".\n";
  }
  return kExitOk;
}

int AnnotateCommand(const Invocation& inv, std::ostream& out) {
  RequireTemplate(inv.operands[0]);
  AnnotateOptions options;
  options.template_path = inv.operands[0];
  options.data_path = inv.operands[1];
  options.in_place = inv.flags.count("--in-place") > 0;
  options.max_data_size = MaxDataSize(inv);
  for (const char* name : {"-o", "--output"}) {
    auto output = inv.values.find(name);
    if (output == inv.values.end()) continue;
    if (output->second.empty()) throw UsageError("option " + std::string(name) + " needs a file");
    options.output_path = output->second;
  }
  auto chosen = inv.all_values.find("--path");
  if (chosen != inv.all_values.end()) {
    for (const std::string& choice : chosen->second) {
      size_t eq = choice.find('=');
      if (eq == std::string::npos || eq == 0) {
        throw UsageError("--path takes NAME=PARENT/PATH, not '" + choice + "'");
      }
      options.chosen_paths[choice.substr(0, eq)] = choice.substr(eq + 1);
    }
  }
  AnnotateReport report = Annotate(options);
  int32_t left =
      inv.flags.count("--json") ? PrintAnnotateJson(out, report) : PrintAnnotate(out, report);
  return left == 0 ? kExitOk : kExitReported;
}

int Check(const Invocation& inv, std::ostream& out) {
  ApplyLanguage(inv);
  RequireTemplate(inv.operands[1]);
  CheckOptions options;
  options.max_data_size = MaxDataSize(inv);
  options.data_path = inv.operands[0];
  options.template_path = inv.operands[1];
  options.display_empty_fields = inv.flags.count("--display-empty-fields") > 0;
  auto name = inv.values.find("--output-name");
  options.output_name = name == inv.values.end() ? std::string() : name->second;
  options.strict = inv.flags.count("--strict") > 0;
  if (ModeOf(inv) == MergeMode::kWord) {
    WordModeCheckReport report = CheckWordMode(options);
    if (inv.flags.count("--json")) {
      PrintWordModeCheckJson(out, report);
    } else {
      PrintWordModeCheck(out, report, options.strict);
    }
    return report.problems == 0 ? kExitOk : kExitReported;
  }
  CheckReport report = CheckMerge(options);
  if (inv.flags.count("--json")) {
    PrintCheckJson(out, report);
  } else {
    PrintCheck(out, report);
  }
  return report.problems == 0 ? kExitOk : kExitReported;
}

int Registration(const Invocation& inv, std::ostream& out, std::ostream& err) {
  auto library = inv.values.find("--library");
  if (library != inv.values.end() && library->second.empty()) {
    throw UsageError("option --library needs a path");
  }
  return RunRegistration(inv.command == "unregister",
                         library == inv.values.end() ? std::string() : library->second, out, err);
}

}  // namespace

std::string HelpText() {
  return R"(Usage: corvane COMMAND [OPTION]... ARGUMENTS

Merges XML data into word-processing templates: one document per record (each
element child of the data's root element), made from the template, its merge
fields filled from the record's elements and attributes.

Commands:
  merge DATA TEMPLATE   merge every record of DATA into a new document made from
                        TEMPLATE; print the path of each document saved
  check DATA TEMPLATE   dry run: tell, field by field, what the merge will do, and
                        what to change; writes nothing
  fields TEMPLATE       list the template's merge fields as the merge reads them
  paths DATA            list the nodes the data offers to fields, written as the
                        field codes that name them; --csv FILE also writes them
                        as the columns of a one-line CSV file (a data source
                        for word processors that insert fields by column)
  annotate TEMPLATE DATA
                        write a copy of TEMPLATE whose merge fields that name
                        their node by bare or quoted name get the code the
                        merge reads, with the path found in DATA
  register              enter the MergeWordXML class (Corvane.MergeWordXML) of
                        libcorvane.so in the per-user registry file, so that
                        automation clients can create it
  unregister            remove those entries again

Options of merge (check takes --display-empty-fields, --output-name, --lang,
--mode and --max-data-size; paths takes --max-data-size):
  --output-name NAME      base name of the saved documents (default: none):
                          TEMPLATE's folder + NAME + record number + ".doc";
                          a NAME with a folder in it ("out/Letter") names a
                          folder under TEMPLATE's, which must exist; an
                          absolute NAME is refused (use --output-dir)
  --output-dir DIR        save the documents in DIR (made, with the folders
                          above it, when missing) instead of TEMPLATE's
                          folder; --output-name then names the files only
  --format doc|docx       the documents' extension (default doc; the same
                          package either way)
  --name-from PATH        name each document from the text of a node of its
                          record: Invoice/@number, Invoice/Customer/Name (the
                          record element, then elements, an @attribute last);
                          "/", control characters and leading dots become
                          "_", names are cut to 255 bytes, a name taken
                          before gets -2, -3, ..., a record lacking the node
                          keeps its number; --output-name is a prefix
  --combine               one document holding every record's document in
                          record order, each in its own sections from a new
                          page: NAME.doc (NAME from --output-name, else
                          "merged"), or .docx with --format docx
  --json                  one JSON object a line on standard output instead of
                          the paths: documents, errors, warnings and a closing
                          summary (see the README); status 3 when the data or
                          the template does not load
  --no-save-auto          make the documents but save none of them
  --mode MODE             classic (default): the merge as the automation class
                          does it; word: as a word processor's own mail merge
                          fills the template: every story (headers, footers,
                          notes, text boxes), each field from its own record
                          (empty where it lacks the node), header and totals
                          rows around the repeating row, the switches \* \#
                          \@ \b \f (names and separators in --lang), IF,
                          MERGEREC and MERGESEQ
  --display-empty-fields  write "Field empty" (in the message language) into
                          fields whose node has no text of its own
  --lang TAG              language of the merge's messages (and, with --mode
                          word, of formatted dates and numbers): en-US, de-CH,
                          fr-CH, es-MX, it-IT, pt-BR, ... (default: from
                          LC_ALL, LC_MESSAGES or LANG, else English)
  --records FROM-TO       merge only the records numbered FROM to TO (from 1;
                          also N, or FROM- to the end), each saved under the
                          name and with the content the full merge gives it
  --jobs N                merge on N threads (default 1; 0: one per core), with
                          the same documents, errors and exit status as on one
  --max-data-size SIZE    the most DATA may hold (default 2G): a larger file,
                          or a pipe or device that gives more, is not read
                          further and the data does not load; SIZE in bytes,
                          or with K, M or G after it (1024, 1024^2, 1024^3)
  --strict                first run check's dry run, and write nothing (exit
                          status 1) when a merge field would be removed by the
                          clean-up or left unfilled, or the data has no records
                          (--mode word: when a record lacks a field's node, or
                          a field cannot be merged as its code asks)
  --quiet                 no warnings after the merge (the warnings name the
                          merge fields the clean-up removed or left unfilled)
  --sync                  wait until each document is on the disk before it
                          gets its name, so that even a power cut leaves no
                          name standing for unwritten data (slower: one disk
                          flush per document)
  --pdf                   also write each saved document as PDF beside it
                          (NAME1.pdf, ...) through LibreOffice (soffice on the
                          PATH), converted while the merge goes on, on as many
                          LibreOffice processes as --jobs allows; their paths
                          follow the documents'; with --combine, one PDF
  -h, --help              show this help and exit
  --version               show the version and exit

Options of check, fields, paths and annotate:
  --json                  print one JSON document instead of the table (see
                          the README for its keys)
  --strict                (check --mode word) count a field that a record
                          lacks as a problem; classic check counts them always

Options of annotate:
  -o, --output FILE       where the copy goes (default: TEMPLATE's name with
                          "-annotated" before its extension)
  --in-place              write over TEMPLATE itself (only when a code changes)
  --path NAME=PARENT/PATH the path for a name that stands under several parents
                          (repeatable)
  --max-data-size SIZE    as for merge
Exit status 0 when every merge field has its path, 1 when some were left.

Options of register and unregister:
  --library PATH          the library to register (default: libcorvane.so.0
                          beside the command: ../lib/<multiarch>/, ../lib/,
                          then ../component/ in the build tree)
The registry file is $CORVANE_REGISTRY when set, else
$XDG_CONFIG_HOME/corvane/registry.reg, else ~/.config/corvane/registry.reg.

Field codes. A merge field names one XML node: after MERGEFIELD comes the
node's name, then the path of its parent element in angle brackets, from the
root element down, with a blank before MERGEFIELD:

    MERGEFIELD Name <Parent/Path>

For this data

    <Invoices>
      <Invoice number="2024-0117">
        <Customer><Name>Café Zürcher</Name></Customer>
        <Line>Espresso beans<Qty>4</Qty></Line>
        <Line>Milk jug<Qty>1</Qty></Line>
      </Invoice>
    </Invoices>

the fields are written

    MERGEFIELD Name <Invoices/Invoice/Customer>   -> Café Zürcher
    MERGEFIELD number <Invoices/Invoice>          -> 2024-0117 (an attribute)
    MERGEFIELD Line <Invoices/Invoice>            -> Espresso beans
    MERGEFIELD Qty <Invoices/Invoice/Line>        -> 4

A repeated element (Line) gets one table row each when its fields stand in the
first row of a table, one field per cell, together with a field for the
element itself (Line). Names and paths are compared exactly, case included; a
field that no node of the first record matches is removed from every document.
Run `corvane paths DATA` for the codes, `corvane check DATA TEMPLATE` to see
what the merge will do.

Exit status: 0 when the merge reported no error (check: found no problem), 1
when it reported at least one (check: found a problem; merge --pdf: a PDF
could not be made), 2 for a usage error, 3 for merge --json when the data or
the template did not load.
Errors are written to standard error one per line, as the merge reports them.
)";
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool err_is_terminal) {
  try {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
      out << HelpText();
      return kExitOk;
    }
    if (!args.empty() && args[0] == "--version") {
      out << "corvane " << CORVANE_VERSION_STRING << '\n';
      return kExitOk;
    }
    Invocation inv = Parse(args);
    if (inv.flags.count("--help")) {
      out << HelpText();
      return kExitOk;
    }
    if (inv.command == "merge") return Merge(inv, out, err, err_is_terminal);
    if (inv.command == "fields") return Fields(inv, out);
    if (inv.command == "paths") return Paths(inv, out);
    if (inv.command == "annotate") return AnnotateCommand(inv, out);
    if (inv.command == "register" || inv.command == "unregister") {
      return Registration(inv, out, err);
    }
    return Check(inv, out);
  } catch (const UsageError& e) {
    err << "corvane: " << e.reason << "\nTry 'corvane --help' for more information.\n";
    return kExitUsage;
  } catch (const Error& e) {
    err << "corvane: " << e.description() << '\n';
    return kExitReported;
  } catch (const std::exception& e) {
    err << "corvane: " << e.what() << '\n';
    return kExitReported;
  }
}

}  // namespace corvane::authoring
