// node bench.js FILE FIELDS ITERS -> mean microseconds per render (load, render, write .docx bytes)
const fs = require("fs");
const PizZip = require("pizzip");
const Docxtemplater = require("docxtemplater");

const [file, fieldsArg, itersArg] = process.argv.slice(2);
const fields = Number(fieldsArg), iters = Number(itersArg);
const bytes = fs.readFileSync(file);
const data = {};
for (let f = 0; f < fields; f++) data["F" + f] = "Значение " + f + " — Қазақстан";

function render() {
  const doc = new Docxtemplater(new PizZip(bytes), { paragraphLoop: true, linebreaks: true });
  doc.render(data);
  return doc.getZip().generate({ type: "nodebuffer", compression: "DEFLATE" });
}
fs.writeFileSync(file + ".filled.docx", render());
const t0 = process.hrtime.bigint();
for (let i = 0; i < iters; i++) render();
const us = Number(process.hrtime.bigint() - t0) / 1000 / iters;
console.log(us.toFixed(1));
