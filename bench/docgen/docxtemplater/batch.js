// node batch.js TEMPLATE TABLE OUTDIR -> one .docx per row of the ';' table (header = tags)
const fs = require("fs");
const path = require("path");
const PizZip = require("pizzip");
const Docxtemplater = require("docxtemplater");

const [file, table, outDir] = process.argv.slice(2);
const bytes = fs.readFileSync(file);
const lines = fs.readFileSync(table, "utf8").split("\n").filter((l) => l.length);
const header = lines[0].split(";");
fs.mkdirSync(outDir, { recursive: true });
for (let r = 1; r < lines.length; r++) {
  const cells = lines[r].split(";");
  const data = {};
  header.forEach((h, k) => (data[h] = cells[k]));
  const doc = new Docxtemplater(new PizZip(bytes), { paragraphLoop: true, linebreaks: true });
  doc.render(data);
  const out = path.join(outDir, cells[0].replace(/[\/\\]/g, "_") + ".docx");
  fs.writeFileSync(out, doc.getZip().generate({ type: "nodebuffer", compression: "DEFLATE" }), { flag: "wx" });
}
